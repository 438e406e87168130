// A standards-conforming OAuth 2.0 authorization server that nobody on this project wrote
// (oidc-provider), configured as the identity provider the shell expects: the two routes, a
// public client with PKCE S256 and refresh tokens, and loopback redirects on the sign-in ports.
import { randomBytes } from "node:crypto";
import { createServer } from "node:http";
import Provider from "oidc-provider";

export const CLIENT_ID = "tessarayOidc0001";

export const REDIRECT_URIS = Array.from({ length: 19 }, (_, i) => `http://127.0.0.1:${53281 + i}`);

/** Starts the provider on 127.0.0.1 (a free port). */
export async function startProvider() {
  // Bind first so the issuer can carry the real port.
  const server = createServer();
  await new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(0, "127.0.0.1", resolve);
  });
  const { port } = server.address();
  const issuer = `http://127.0.0.1:${port}`;

  const provider = new Provider(issuer, {
    clients: [
      {
        client_id: CLIENT_ID,
        application_type: "native",
        token_endpoint_auth_method: "none",
        grant_types: ["authorization_code", "refresh_token"],
        response_types: ["code"],
        redirect_uris: REDIRECT_URIS,
      },
    ],
    routes: { authorization: "/oauth/authorize", token: "/oauth/token" },
    scopes: ["openid", "offline_access", "profile", "email"],
    pkce: { required: () => true },
    // OpenID Connect drops "offline_access" from a request without prompt=consent, and the
    // shell's authorization request carries no prompt. Issue refresh tokens to every client
    // allowed the refresh_token grant instead; each use rotates the token.
    issueRefreshToken: async (_ctx, client) => client.grantTypeAllowed("refresh_token"),
    rotateRefreshToken: true,
    cookies: { keys: [randomBytes(32).toString("hex")] },
    features: { devInteractions: { enabled: true } },
    findAccount: async (_ctx, sub) => ({ accountId: sub, claims: async () => ({ sub }) }),
  });
  provider.on("server_error", (_ctx, err) => console.error("[oidc-provider]", err));
  server.on("request", provider.callback());

  return {
    issuer,
    close: () => new Promise((resolve) => server.close(() => resolve())),
  };
}
