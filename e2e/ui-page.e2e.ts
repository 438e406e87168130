// The built page in headless Chromium with a scripted stand-in for the shell's bridge: fonts and
// style sheet as the bundle ships them, the theme tokens, and the session from splash to sign-out.
// The same flows against the real shell and cloud are in the session suite once those run.
import { readFileSync } from "node:fs";
import { join } from "node:path";
import type { Browser, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { type BuiltPage, serveBuiltPage } from "./support/builtPage";
import { closeContext, freshContext } from "./support/chromium";

let served: BuiltPage;
let outDir: string;
let base: string;
let browser: Browser;
const fontRequests: string[] = [];

beforeAll(async () => {
  served = await serveBuiltPage({
    prefix: "ui-page-",
    onRequest: (path) => {
      if (path.endsWith(".woff2")) fontRequests.push(path);
    },
  });
  ({ outDir, base, browser } = served);
});

afterAll(async () => {
  await served?.close();
});

interface BridgeScript {
  accessToken: string | null;
  signinToken: string;
  refreshedToken?: string;
}

// Runs in the page before its scripts, like the shell's injected bridge; records every call.
function installBridge(script: BridgeScript) {
  const calls: string[] = [];
  (window as unknown as { __calls: string[] }).__calls = calls;
  (window as unknown as { __TESSARAY__: unknown }).__TESSARAY__ = {
    label: "main",
    async invoke(cmd: string, args?: object) {
      calls.push(cmd);
      switch (cmd) {
        case "get_client_info":
          return { version: "0.3.4", platform: "linux/x86_64" };
        case "get_credentials":
          return { access_token: script.accessToken, refresh_token: null, access_token_expires_at: null };
        case "start_signin_flow":
          return {
            access_token: script.signinToken,
            refresh_token: "r",
            access_token_expires_at: "2030-01-01T00:00:00Z",
          };
        case "clear_credentials":
          return null;
        case "refresh_access_token":
          return {
            access_token: script.refreshedToken,
            refresh_token: "r2",
            access_token_expires_at: "2030-01-01T00:00:00Z",
          };
        case "http.fetch": {
          // The cloud: the project list, refusing every token but the refreshed one.
          const request = args as { url: string; headers: [string, string][] };
          const auth = request.headers.find(([name]) => name.toLowerCase() === "authorization")?.[1] ?? "";
          calls.push(`${request.url} ${auth}`);
          const ok = auth === `Bearer ${script.refreshedToken}`;
          const body = ok
            ? { success: true, data: [] }
            : { success: false, error: { code: "UNAUTHORIZED", message: "token expired" } };
          return {
            status: ok ? 200 : 401,
            headers: [["content-type", "application/json"]],
            body_base64: btoa(JSON.stringify(body)),
          };
        }
        default:
          throw `unknown command ${cmd}`;
      }
    },
    listen: () => () => {},
  };
}

function jwt(claims: object): string {
  return `eyJhbGciOiJub25lIn0.${Buffer.from(JSON.stringify(claims)).toString("base64url")}.sig`;
}

async function open(script: BridgeScript, colorScheme: "light" | "dark" = "light"): Promise<Page> {
  const context = await freshContext(browser, { viewport: { width: 1440, height: 900 }, colorScheme });
  const page = await context.newPage();
  await page.addInitScript(installBridge, script);
  await page.goto(base);
  return page;
}

describe("the built page", () => {
  it("ships one script and one style sheet, and loads the Geist fonts from /assets", async () => {
    const html = readFileSync(join(outDir, "index.html"), "utf8");
    expect(html).toContain('<html lang="en">');
    expect(html).toContain("<title>Tessaray</title>");
    expect(html.match(/<script type="module"/g)).toHaveLength(1);
    expect(html.match(/rel="stylesheet"/g)).toHaveLength(1);
    const page = await open({ accessToken: null, signinToken: "x" });
    await page.getByRole("button", { name: "Sign in" }).waitFor();
    const loaded = await page.evaluate(async () => {
      await document.fonts.ready;
      return document.fonts.check("400 13px Geist") && document.fonts.check("600 28px Geist");
    });
    expect(loaded).toBe(true);
    expect(fontRequests.some((p) => /^\/assets\/Geist-Regular-[\w-]+\.woff2$/.test(p))).toBe(true);
    await closeContext(page.context());
  });

  it("follows a dark colour-scheme preference through the tokens", async () => {
    const page = await open({ accessToken: null, signinToken: "x" }, "dark");
    await page.getByRole("button", { name: "Sign in" }).waitFor();
    const look = await page.evaluate(() => ({
      theme: document.documentElement.dataset.theme,
      canvas: getComputedStyle(document.body).backgroundColor,
      selected: getComputedStyle(document.documentElement).getPropertyValue("--canvas-table-fill-selected").trim(),
    }));
    expect(look).toEqual({ theme: "dark", canvas: "rgb(23, 23, 26)", selected: "#d36e31" });
    await closeContext(page.context());
  });
});

describe("the session in a real browser", () => {
  it("splash, sign-in, the workspace frame with a refused token renewed, and sign-out", async () => {
    const refreshedToken = jwt({ sub: "u1", name: "Grace Hopper", email: "grace@example.com", v: 2 });
    const page = await open({
      accessToken: null,
      signinToken: jwt({ sub: "u1", name: "Grace Hopper", email: "grace@example.com" }),
      refreshedToken,
    });
    await page.getByText("Loading…").waitFor();
    await page.getByRole("button", { name: "Sign in" }).click();
    const account = page.getByRole("button", { name: "Account menu" });
    await account.waitFor();
    expect(await account.textContent()).toBe("GH");
    await page.getByText("No projects yet — start one with the “+ New project” button above.").waitFor();
    await account.click();
    await page.getByRole("menuitem", { name: "Account" }).click();
    await page.getByText("grace@example.com").waitFor();
    await page.getByRole("button", { name: "Sign out" }).click();
    await page.getByRole("button", { name: "Create account" }).waitFor();
    const calls = await page.evaluate(() => (window as unknown as { __calls: string[] }).__calls);
    expect(calls.filter((c) => c === "clear_credentials")).toHaveLength(1);
    // The first token was refused, refreshed once, and the request retried with the new one; the
    // list is cached under the user, not the token, so the renewal does not read it again.
    expect(calls.filter((c) => c === "refresh_access_token")).toHaveLength(1);
    const requests = calls.filter((c) => c.startsWith("http://127.0.0.1:8787/v2/projects "));
    expect(requests.map((c) => c.endsWith(refreshedToken))).toEqual([false, true]);
    expect(calls.filter((c) => c === "get_client_info")).toHaveLength(1);
    await closeContext(page.context());
  });
});
