// tessaray-cloud as a process: started the way other suites start it (a free port announced on
// standard output), an account added from the command line while it runs, the sign-in pages in
// headless Chromium with PKCE and a loopback redirect, then a project made through the API and
// its signed object-store addresses.
import { createHash, randomBytes } from "node:crypto";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { createServer, request, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { type BrowserContext, chromium } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { addUser, type Cloud, startCloud } from "./support/cloud";

const root = resolve(import.meta.dirname, "..");
const settings = JSON.parse(readFileSync(join(root, "settings/tessaray.json"), "utf8"));
const clientId: string = settings.oauthClientId;

const base64url = (b: Buffer) => b.toString("base64url");

/** A loopback listener standing in for the desktop program's redirect receiver. */
function startReceiver(): Promise<{ server: Server; redirectUri: string; next: () => Promise<URLSearchParams> }> {
  return new Promise((done) => {
    let waiting: ((q: URLSearchParams) => void) | undefined;
    const server = createServer((req, res) => {
      const query = new URL(req.url ?? "/", "http://127.0.0.1").searchParams;
      res.writeHead(200, { "Content-Type": "text/plain" }).end("received");
      if (query.has("code") || query.has("error")) waiting?.(query);
    });
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address() as AddressInfo;
      done({
        server,
        redirectUri: `http://127.0.0.1:${port}`,
        next: () => new Promise((r) => { waiting = r; }),
      });
    });
  });
}

/** PUT with an announced length that may differ from the bytes sent (fetch would fix it). */
function rawPut(url: string, headers: Record<string, string>, body: Buffer | null): Promise<number> {
  return new Promise((done, fail) => {
    const req = request(url, { method: "PUT", headers }, (res) => {
      res.resume();
      done(res.statusCode ?? 0);
      req.destroy();
    });
    req.on("error", (e) => (e.message.includes("socket hang up") || e.message.includes("EPIPE") ? undefined : fail(e)));
    if (body) req.write(body);
    // The body is never finished: the answer must come from the headers alone.
  });
}

describe("tessaray-cloud", () => {
  let dir: string;
  let cloud: Cloud;
  let browser: BrowserContext;

  beforeAll(async () => {
    dir = mkdtempSync(join(tmpdir(), "cloud-e2e-"));
    cloud = await startCloud({ dataDir: join(dir, "data") });
    browser = await chromium.launchPersistentContext(join(dir, "profile"), {
      executablePath: "/usr/bin/chromium",
      headless: true,
      args: ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
        "--disable-background-networking", "--disable-component-update", "--disable-sync"],
    });
  });
  afterAll(async () => {
    await browser?.close();
    await cloud?.stop();
    if (dir) rmSync(dir, { recursive: true, force: true });
  });

  async function signInInBrowser(action: "signin" | "signup", email: string, password: string) {
    const receiver = await startReceiver();
    try {
      const verifier = base64url(randomBytes(32));
      const challenge = base64url(createHash("sha256").update(verifier).digest());
      const state = base64url(randomBytes(16));
      const url = `${cloud.baseUrl}/oauth/authorize?response_type=code&client_id=${clientId}` +
        `&redirect_uri=${encodeURIComponent(receiver.redirectUri)}&scope=profile%20email%20offline_access` +
        `&state=${state}&code_challenge=${challenge}&code_challenge_method=S256`;
      const page = await browser.newPage();
      const redirected = receiver.next();
      await page.goto(url);
      if (action === "signup") {
        await page.getByRole("link", { name: "Sign up" }).click();
        await page.getByLabel("Name").fill("Hedy Lamarr");
      }
      await page.getByLabel("Email").fill(email);
      await page.getByLabel("Password").fill(password);
      await page.getByRole("button", { name: action === "signup" ? "Sign up" : "Sign in" }).click();
      const query = await redirected;
      await page.close();
      expect(query.get("state")).toBe(state);
      const form = new URLSearchParams({ grant_type: "authorization_code", code: query.get("code") ?? "",
        redirect_uri: receiver.redirectUri, client_id: clientId, code_verifier: verifier });
      const res = await fetch(`${cloud.baseUrl}/oauth/token`, { method: "POST", body: form,
        headers: { "Content-Type": "application/x-www-form-urlencoded" } });
      expect(res.status).toBe(200);
      return (await res.json()) as { access_token: string; refresh_token: string; expires_in: number };
    } finally {
      receiver.server.close();
    }
  }

  it("adds an account from the command line while serving, and it signs in through the browser", async () => {
    addUser(join(dir, "data"), { email: "ada@example.com", password: "analytical engine", name: "Ada Lovelace" });
    const tokens = await signInInBrowser("signin", "ada@example.com", "analytical engine");
    expect(tokens.expires_in).toBe(3600);
    const claims = JSON.parse(Buffer.from(tokens.access_token.split(".")[1], "base64url").toString());
    expect(claims).toMatchObject({ name: "Ada Lovelace", email: "ada@example.com" });
    const projects = await fetch(`${cloud.baseUrl}/v2/projects`,
      { headers: { Authorization: `Bearer ${tokens.access_token}` } });
    expect(await projects.json()).toEqual({ success: true, data: [] });
  });

  it("signs up on the page reached from the footer", async () => {
    const tokens = await signInInBrowser("signup", "hedy@example.com", "frequency hopping");
    const claims = JSON.parse(Buffer.from(tokens.access_token.split(".")[1], "base64url").toString());
    expect(claims.name).toBe("Hedy Lamarr");
  });

  it("imports a project through a signed upload and refuses uploads that break the signature", async () => {
    const { access_token } = await signInInBrowser("signin", "hedy@example.com", "frequency hopping");
    const api = (path: string, init: RequestInit = {}) => fetch(`${cloud.baseUrl}${path}`, {
      ...init, headers: { Authorization: `Bearer ${access_token}`, "Content-Type": "application/json" } });
    const kml = Buffer.from(readFileSync(join(root, "testdata/kml/one-plot.kml")));
    const sha = createHash("sha256").update(kml).digest("hex");

    const upload = await (await api("/v2/blobs/kmz-upload-url", { method: "POST",
      body: JSON.stringify({ kmzSha256: sha, kmzSize: kml.length }) })).json();
    expect(upload.success).toBe(true);
    const type = "application/vnd.google-earth.kmz";
    // 60 MB announced to an address signed for the real size: refused from the headers alone.
    expect(await rawPut(upload.data.uploadUrl, { "Content-Type": type, "Content-Length": String(60 * 1024 * 1024) },
      Buffer.alloc(64 * 1024))).toBe(412);
    expect((await fetch(upload.data.uploadUrl.replace("X-Tx-Expires=", "X-Tx-Expires=9"),
      { method: "PUT", body: kml, headers: { "Content-Type": type } })).status).toBe(403);
    expect((await fetch(upload.data.uploadUrl, { method: "PUT", body: kml, headers: { "Content-Type": type } })).status)
      .toBe(200);

    const created = await (await api("/v2/projects", { method: "POST",
      body: JSON.stringify({ name: "One plot", kmzBlobUrl: upload.data.blobUrl, kmzSha256: sha }) })).json();
    expect(created.data).toMatchObject({ name: "One plot", kmzSha256: sha, parsedKmz: null, deletedAt: null });

    const detail = await (await api(`/v2/projects/${created.data.id}`)).json();
    const download = await fetch(detail.data.kmzDownloadUrl);
    expect(download.status).toBe(200);
    expect(Buffer.from(await download.arrayBuffer()).equals(kml)).toBe(true);

    expect((await api(`/v2/projects/${created.data.id}`, { method: "DELETE" })).status).toBe(204);
    const gone = await (await api(`/v2/projects/${created.data.id}`)).json();
    expect(gone).toMatchObject({ success: false, error: { code: "NOT_FOUND" } });
  });
});
