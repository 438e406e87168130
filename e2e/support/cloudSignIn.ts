// Signing up or in on tessaray-cloud's own pages in Chromium the way the desktop program does:
// PKCE, a loopback listener standing in for its redirect receiver, and the code traded for tokens.
// Each sign-in gets a fresh browser context, closed whole once the redirect has loaded, and every
// step is bounded, so a browser that stalls fails the step in seconds.
import { createHash, randomBytes } from "node:crypto";
import { readFileSync } from "node:fs";
import { createServer } from "node:http";
import type { AddressInfo } from "node:net";
import { join, resolve } from "node:path";
import { type Browser, closeContext, freshContext } from "./chromium";
import { fetchWithin, STEP_MS, within } from "./deadline";

const repo = resolve(import.meta.dirname, "../..");
const settings = JSON.parse(readFileSync(join(repo, "settings/tessaray.json"), "utf8"));
const clientId: string = settings.oauthClientId;

export interface CloudSignIn {
  action: "signin" | "signup";
  email: string;
  password: string;
  /** The name typed on the sign-up page. */
  name: string;
}

export interface CloudSignInResult {
  /** The state sent to the authorize page. */
  state: string;
  /** The query the redirect brought back. */
  query: URLSearchParams;
  /** The answer of the token endpoint to the code. */
  response: Response;
}

export async function signInOnCloudPages(
  browser: Browser,
  baseUrl: string,
  { action, email, password, name }: CloudSignIn,
): Promise<CloudSignInResult> {
  let received: (q: URLSearchParams) => void = () => {};
  const redirected = new Promise<URLSearchParams>((r) => {
    received = r;
  });
  const server = createServer((req, res) => {
    const query = new URL(req.url ?? "/", "http://127.0.0.1").searchParams;
    res.writeHead(200, { "Content-Type": "text/plain" }).end("received");
    if (query.has("code") || query.has("error")) received(query);
  });
  await new Promise<void>((r) => server.listen(0, "127.0.0.1", r));
  try {
    const redirectUri = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
    const verifier = randomBytes(32).toString("base64url");
    const challenge = createHash("sha256").update(verifier).digest("base64url");
    const state = randomBytes(16).toString("base64url");
    let query: URLSearchParams;
    const context = await freshContext(browser.browser);
    try {
      const page = await context.newPage();
      await page.goto(
        `${baseUrl}/oauth/authorize?response_type=code&client_id=${clientId}` +
          `&redirect_uri=${encodeURIComponent(redirectUri)}&scope=profile%20email%20offline_access` +
          `&state=${state}&code_challenge=${challenge}&code_challenge_method=S256`,
      );
      if (action === "signup") {
        await page.getByRole("link", { name: "Sign up" }).click();
        await page.getByLabel("Name").fill(name);
      }
      await page.getByLabel("Email").fill(email);
      await page.getByLabel("Password").fill(password);
      await page.getByRole("button", { name: action === "signup" ? "Sign up" : "Sign in" }).click();
      query = await within(`the redirect of the ${action} page to the loopback receiver`, STEP_MS, redirected);
      // The receiver's answer has loaded: nothing is left pending when the context closes.
      await page.waitForURL((url) => url.origin === redirectUri, { waitUntil: "load" });
    } finally {
      await closeContext(context);
    }
    const response = await fetchWithin(`${baseUrl}/oauth/token`, {
      method: "POST",
      headers: { "Content-Type": "application/x-www-form-urlencoded" },
      body: new URLSearchParams({
        grant_type: "authorization_code",
        code: query.get("code") ?? "",
        redirect_uri: redirectUri,
        client_id: clientId,
        code_verifier: verifier,
      }),
    });
    return { state, query, response };
  } finally {
    server.closeAllConnections();
    server.close();
  }
}
