import { describe, expect, it } from "vitest";
import { initialsOf } from "../../chrome/frame/initials";
import { userFromAccessToken } from "../../core/session/jwtUser";

function jwt(claims: object): string {
  const json = new TextEncoder().encode(JSON.stringify(claims));
  const b64 = btoa(String.fromCharCode(...json))
    .replace(/\+/g, "-")
    .replace(/\//g, "_")
    .replace(/=+$/, "");
  return `eyJhbGciOiJSUzI1NiJ9.${b64}.sig`;
}

describe("the signed-in user", () => {
  it("comes from a JWT's claims, base64url and UTF-8 included", () => {
    expect(userFromAccessToken(jwt({ sub: "user_1", name: "Zoë Ørsted", email: "z@example.com" }))).toEqual({
      id: "user_1",
      name: "Zoë Ørsted",
      email: "z@example.com",
    });
  });

  it.each(["opaque-token", "a.b.c", "a.bm90IGpzb24.c"])("is empty for %s", (token) => {
    expect(userFromAccessToken(token)).toEqual({ id: "", name: null, email: null });
  });
});

describe("initials", () => {
  it.each([
    ["  ada   byron  lovelace ", "AB"],
    ["ada", "A"],
    ["   ", "--"],
    [null, "--"],
  ])("%j → %s", (name, expected) => {
    expect(initialsOf(name)).toBe(expected);
  });
});
