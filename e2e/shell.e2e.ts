// The shell through its browser host in headless Chromium: the page, the bridge and the
// permission checks of the services.
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { createServer, type IncomingMessage, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { fromBase64, invoke, toBase64 } from "./support/bridge";
import { launchChromium, type Browser } from "./support/chromium";
import { fetchWithin, STEP_MS, within } from "./support/deadline";
import { startTessaray, type Tessaray } from "./support/tessaray";

/** A loopback HTTP server that records requests; "/hang" never answers. */
async function loopbackServer(host: string) {
  const seen: { method: string; url: string; headers: IncomingMessage["headers"]; body: Buffer }[] = [];
  const server: Server = createServer((req, res) => {
    const chunks: Buffer[] = [];
    req.on("data", (c: Buffer) => chunks.push(c));
    req.on("end", () => {
      seen.push({ method: req.method!, url: req.url!, headers: req.headers, body: Buffer.concat(chunks) });
      if (req.url === "/hang") return;
      res.writeHead(201, { "X-Echo": "yes", "Content-Type": "application/octet-stream" });
      res.end(Buffer.concat([Buffer.from("echo:"), Buffer.concat(chunks)]));
    });
  });
  await new Promise<void>((done) => server.listen(0, host, done));
  const port = (server.address() as AddressInfo).port;
  return {
    seen,
    url: `http://${host}:${port}`,
    close: () =>
      new Promise<void>((done) => {
        server.closeAllConnections();
        server.close(() => done());
      }),
  };
}

describe("shell in the browser host", () => {
  let shell: Tessaray;
  let browser: Browser;
  let page: Page;
  let outside: string; // a folder outside home and the user folders
  let picked: string;

  beforeAll(async () => {
    const scratch = join(process.cwd(), ".e2e-tmp");
    mkdirSync(scratch, { recursive: true });
    outside = join(scratch, `outside-${process.pid}`);
    mkdirSync(outside, { recursive: true });
    picked = join(outside, "picked-export.csv");
    const script = join(outside, "dialogs.json");
    writeFileSync(script, JSON.stringify([picked, null]));
    shell = await startTessaray({
      env: { TESSARAY_DIALOG_SCRIPT: script, TESSARAY_LOG: "debug", TESSARAY_CLOUD_URL: "http://localhost:40999/" },
    });
    browser = await launchChromium();
    page = await browser.context.newPage();
    await page.goto(shell.pageUrl);
  });

  afterAll(async () => {
    await browser?.close();
    await shell?.stop();
  });

  it("loads the page and answers get_client_info", async () => {
    await expect(page.title()).resolves.toBe("Tessaray");
    // The key left the address bar for sessionStorage.
    expect(page.url()).not.toContain("key=");
    const info = await invoke(page, "get_client_info");
    expect(info).toEqual({ ok: true, value: { version: "0.3.4", platform: "linux/x86_64" } });
  });

  it("gives the page the cloud's addresses of TESSARAY_CLOUD_URL before its scripts run", async () => {
    const cloud = "http://localhost:40999";
    const expected = { apiBaseUrl: cloud, idpBaseUrl: cloud, publicSiteUrl: cloud };
    // Read by a script that runs before the page's own, on a fresh load.
    const fresh = await browser.context.newPage();
    await fresh.addInitScript(() => {
      const w = window as unknown as { __early?: unknown; __TESSARAY__?: { settings?: unknown } };
      document.addEventListener("readystatechange", () => (w.__early ??= w.__TESSARAY__?.settings), { once: true });
    });
    await fresh.goto(shell.pageUrl);
    const seen = await fresh.evaluate(() => {
      const w = window as unknown as { __early?: unknown; __TESSARAY__: { settings: object } };
      return { early: w.__early, now: w.__TESSARAY__.settings, frozen: Object.isFrozen(w.__TESSARAY__.settings) };
    });
    await fresh.close();
    expect(seen).toEqual({ early: expected, now: expected, frozen: true });
  });

  it("refuses to start with a cloud address that is not https or loopback http", async () => {
    for (const url of ["http://example.com:8787", "http://127.0.0.1:8787/v2"]) {
      const started = startTessaray({ env: { TESSARAY_CLOUD_URL: url } });
      await expect(started).rejects.toThrow(
        /exited \(1\)[\s\S]*tessaray: fatal: TESSARAY_CLOUD_URL: the cloud address/,
      );
    }
  });

  it("serves the page for a deep link, with a working bridge", async () => {
    const deep = await browser.context.newPage();
    await deep.goto(`${shell.origin}projects/42#key=${shell.key}`);
    await expect(deep.title()).resolves.toBe("Tessaray");
    expect(new URL(deep.url()).pathname).toBe("/projects/42");
    expect((await invoke(deep, "get_client_info")).ok).toBe(true);
    await within("closing the deep-link page", STEP_MS, deep.close());
  });

  it("refuses bridge calls without the key or from another origin", async () => {
    const body = JSON.stringify({ cmd: "get_client_info", args: {}, label: "main" });
    const url = `${shell.origin}__tessaray/invoke`;
    const headers = { "Content-Type": "application/json" };
    expect((await fetchWithin(url, { method: "POST", headers, body })).status).toBe(403);
    expect(
      (await fetchWithin(url, { method: "POST", headers: { ...headers, "X-Tessaray-Key": "wrong" }, body })).status,
    ).toBe(403);
    const foreign = await fetchWithin(url, {
      method: "POST",
      headers: { ...headers, "X-Tessaray-Key": shell.key, Origin: "http://evil.test" },
      body,
    });
    expect(foreign.status).toBe(403);
    const own = await fetchWithin(url, { method: "POST", headers: { ...headers, "X-Tessaray-Key": shell.key }, body });
    expect(await own.json()).toMatchObject({ ok: true, value: { version: "0.3.4" } });
    expect((await fetchWithin(`${shell.origin}__tessaray/events?key=wrong`)).status).toBe(403);
    // Another window label is refused even with the key.
    const labelled = await fetchWithin(url, {
      method: "POST",
      headers: { ...headers, "X-Tessaray-Key": shell.key },
      body: JSON.stringify({ cmd: "get_client_info", args: {}, label: "other" }),
    });
    expect(await labelled.json()).toMatchObject({ ok: false });
  });

  it("does not navigate for a target=_blank http link", async () => {
    const before = page.url();
    const pagesBefore = browser.context.pages().length;
    await page.evaluate(() => {
      const a = document.createElement("a");
      a.href = "http://example.invalid/elsewhere";
      a.target = "_blank";
      a.id = "outbound";
      a.textContent = "outbound";
      document.body.appendChild(a);
    });
    await page.click("#outbound");
    // The refusal of the opener (http to another computer is out of its scope) is logged by the shell.
    await expect.poll(() => shell.log()).toContain("command opener.open_url");
    expect(page.url()).toBe(before);
    expect(browser.context.pages().length).toBe(pagesBefore);
    const refused = await invoke(page, "opener.open_url", { url: "http://example.invalid/" });
    expect(refused).toEqual({
      ok: false,
      error: "open url: only https addresses (or http to this computer) may be opened: http://example.invalid/",
    });
  });

  it("keeps the stored credentials through the commands", async () => {
    expect(await invoke(page, "get_credentials")).toEqual({
      ok: true,
      value: { access_token: null, refresh_token: null, access_token_expires_at: null },
    });
    const saved = await invoke(page, "save_oauth_tokens", {
      accessToken: "acc",
      refreshToken: "ref",
      accessTokenExpiresAt: "2030-01-01T00:00:00Z",
    });
    expect(saved).toEqual({ ok: true, value: null });
    const file = join(shell.home, ".config", "Tessaray", "credentials");
    expect(readFileSync(file, "utf8")).toContain('refresh_token = "ref"');
    expect(
      await invoke(page, "save_oauth_tokens", { accessToken: "a", refreshToken: "  ", accessTokenExpiresAt: "" }),
    ).toEqual({
      ok: false,
      error: "access_token and refresh_token must be non-empty",
    });
    expect((await invoke(page, "save_oauth_tokens", { accessToken: "a" })).ok).toBe(false);
    expect(await invoke(page, "clear_credentials")).toEqual({ ok: true, value: null });
    expect(existsSync(file)).toBe(false);
  });

  it("lets HTTP requests reach allowed addresses only", async () => {
    const allowed = await loopbackServer("127.0.0.1");
    const other = await loopbackServer("127.0.0.2"); // loopback too, but not in the allow-list
    try {
      const ok = await invoke(page, "http.fetch", {
        requestId: "r1",
        method: "POST",
        url: `${allowed.url}/v2/echo?x=1`,
        headers: [["X-Tx-Client-Version", "0.3.4"]],
        bodyBase64: toBase64("hello"),
      });
      expect(ok.ok).toBe(true);
      const res = (ok as { value: { status: number; headers: [string, string][]; body_base64: string } }).value;
      expect(res.status).toBe(201);
      expect(res.headers).toContainEqual(["X-Echo", "yes"]);
      expect(fromBase64(res.body_base64).toString()).toBe("echo:hello");
      expect(allowed.seen[0]).toMatchObject({ method: "POST", url: "/v2/echo?x=1" });
      expect(allowed.seen[0].headers["x-tx-client-version"]).toBe("0.3.4");

      for (const url of [`${other.url}/v2/echo`, "https://api.tessaray.app.evil.test/v2", "https://evil.test/"]) {
        const refused = await invoke(page, "http.fetch", { requestId: "r2", method: "GET", url, headers: [] });
        expect(refused).toEqual({ ok: false, error: `http request: address not allowed: ${url}` });
      }
      expect(other.seen).toHaveLength(0);
    } finally {
      await allowed.close();
      await other.close();
    }
  });

  it("cancels a pending HTTP request", async () => {
    const server = await loopbackServer("127.0.0.1");
    try {
      const pending = invoke(page, "http.fetch", {
        requestId: 7,
        method: "GET",
        url: `${server.url}/hang`,
        headers: [],
      });
      await expect.poll(() => server.seen.length).toBe(1);
      expect(await invoke(page, "http.cancel", { requestId: 7 })).toEqual({ ok: true, value: null });
      expect(await pending).toEqual({ ok: false, error: "request cancelled" });
    } finally {
      await server.close();
    }
  });

  it("writes files only inside the scopes or where the user picked", async () => {
    const data = toBase64("a,b\n1,2\n");
    const inside = join(shell.home, "Documents", "layout.csv");
    mkdirSync(join(shell.home, "Documents"), { recursive: true });
    expect(await invoke(page, "fs.write_file", { path: inside, dataBase64: data })).toEqual({ ok: true, value: null });
    expect(readFileSync(inside, "utf8")).toBe("a,b\n1,2\n");

    for (const path of [join(outside, "x.csv"), `${shell.home}/../escape.csv`, "/etc/tessaray-test"]) {
      const refused = await invoke(page, "fs.write_file", { path, dataBase64: data });
      expect(refused).toEqual({ ok: false, error: `write file ${path}: path is outside the allowed folders` });
      expect(existsSync(path)).toBe(false);
    }

    // Picked in the save dialog: allowed from now on.
    expect(await invoke(page, "dialog.save", { defaultPath: "export.csv" })).toEqual({ ok: true, value: picked });
    expect(await invoke(page, "fs.write_file", { path: picked, dataBase64: data })).toEqual({ ok: true, value: null });
    expect(readFileSync(picked, "utf8")).toBe("a,b\n1,2\n");
    // A cancelled dialog answers null.
    expect(await invoke(page, "dialog.open", { multiple: true })).toEqual({ ok: true, value: null });

    // Reading and metadata work anywhere.
    const read = await invoke(page, "fs.read_file", { path: picked });
    expect(read.ok && fromBase64(read.value as string).toString()).toBe("a,b\n1,2\n");
    const stat = await invoke(page, "fs.stat", { path: picked });
    expect(stat).toMatchObject({ ok: true, value: { size: 8, is_file: true, is_dir: false } });
    expect((await invoke(page, "fs.read_file", { path: join(outside, "missing") })).ok).toBe(false);
  });

  it("answers bad arguments with an error text and keeps running", async () => {
    const cases: [string, object | undefined][] = [
      ["fs.write_file", { path: "relative.txt", dataBase64: "" }],
      ["fs.write_file", { path: join(shell.home, "a.txt"), dataBase64: "***" }],
      ["fs.read_file", {}],
      ["http.fetch", { requestId: "x", method: "GET", url: "not a url", headers: [] }],
      ["http.fetch", { requestId: "x", method: "GET", url: "http://127.0.0.1:1/", headers: [["Bad\nName", "v"]] }],
      ["dialog.message", { message: 42 }],
      ["dialog.confirm", { message: "sure?" }],
      ["no_such_command", undefined],
    ];
    for (const [cmd, args] of cases) {
      const outcome = await invoke(page, cmd, args);
      expect(outcome.ok, cmd).toBe(false);
      expect((outcome as { error: string }).error.length, cmd).toBeGreaterThan(0);
    }
    expect((await invoke(page, "get_client_info")).ok).toBe(true);
  });
});
