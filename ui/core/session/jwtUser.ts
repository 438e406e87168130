// The signed-in user as the access token tells it. No account endpoint exists, so the claims of a
// JWT access token (`sub`, `name`, `email`) are read locally; the signature is not checked here —
// the cloud checks every token it receives, and nothing here grants access by these values.
export interface SessionUser {
  id: string;
  name: string | null;
  email: string | null;
}

function decodeSegment(segment: string): unknown {
  const base64 = segment.replace(/-/g, "+").replace(/_/g, "/");
  const padded = base64 + "=".repeat((4 - (base64.length % 4)) % 4);
  const binary = atob(padded);
  const bytes = Uint8Array.from(binary, (c) => c.charCodeAt(0));
  return JSON.parse(new TextDecoder().decode(bytes));
}

function claim(payload: Record<string, unknown>, name: string): string | null {
  const value = payload[name];
  return typeof value === "string" && value.trim() !== "" ? value : null;
}

export function userFromAccessToken(token: string): SessionUser {
  const parts = token.split(".");
  if (parts.length === 3) {
    try {
      const payload = decodeSegment(parts[1]!);
      if (payload && typeof payload === "object" && !Array.isArray(payload)) {
        const p = payload as Record<string, unknown>;
        return { id: claim(p, "sub") ?? "", name: claim(p, "name"), email: claim(p, "email") };
      }
    } catch {
      // Not a JWT after all.
    }
  }
  return { id: "", name: null, email: null };
}
