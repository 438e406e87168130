// tessaray-cloud as a process: started the way other suites start it (a free port announced on
// standard output), an account added from the command line while it runs, the sign-in pages in
// headless Chromium with PKCE and a loopback redirect, then a project made through the API and
// its signed object-store addresses.
import { createHash } from "node:crypto";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { request } from "node:http";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { type Browser, launchChromium } from "./support/chromium";
import { addUser, type Cloud, startCloud } from "./support/cloud";
import { signInOnCloudPages } from "./support/cloudSignIn";
import { fetchWithin, STEP_MS } from "./support/deadline";

const root = resolve(import.meta.dirname, "..");

/** PUT with an announced length that may differ from the bytes sent (fetch would fix it). */
function rawPut(url: string, headers: Record<string, string>, body: Buffer | null): Promise<number> {
  return new Promise((done, fail) => {
    const req = request(url, { method: "PUT", headers, timeout: STEP_MS }, (res) => {
      res.resume();
      done(res.statusCode ?? 0);
      req.destroy();
    });
    req.on("timeout", () => fail(new Error(`PUT ${url} got no answer within ${STEP_MS / 1000} s`)));
    req.on("error", (e) => (e.message.includes("socket hang up") || e.message.includes("EPIPE") ? undefined : fail(e)));
    if (body) req.write(body);
    // The body is never finished: the answer must come from the headers alone.
  });
}

describe("tessaray-cloud", () => {
  let dir: string;
  let cloud: Cloud;
  let browser: Browser;

  beforeAll(async () => {
    dir = mkdtempSync(join(tmpdir(), "cloud-e2e-"));
    cloud = await startCloud({ dataDir: join(dir, "data") });
    browser = await launchChromium();
  });
  afterAll(async () => {
    await browser?.close();
    await cloud?.stop();
    if (dir) rmSync(dir, { recursive: true, force: true });
  });

  async function signInInBrowser(action: "signin" | "signup", email: string, password: string) {
    const { state, query, response } = await signInOnCloudPages(browser, cloud.baseUrl, {
      action,
      email,
      password,
      name: "Hedy Lamarr",
    });
    expect(query.get("state")).toBe(state);
    expect(response.status).toBe(200);
    return (await response.json()) as { access_token: string; refresh_token: string; expires_in: number };
  }

  it("adds an account from the command line while serving, and it signs in through the browser", async () => {
    addUser(join(dir, "data"), { email: "ada@example.com", password: "analytical engine", name: "Ada Lovelace" });
    const tokens = await signInInBrowser("signin", "ada@example.com", "analytical engine");
    expect(tokens.expires_in).toBe(3600);
    const claims = JSON.parse(Buffer.from(tokens.access_token.split(".")[1], "base64url").toString());
    expect(claims).toMatchObject({ name: "Ada Lovelace", email: "ada@example.com" });
    const projects = await fetchWithin(`${cloud.baseUrl}/v2/projects`, {
      headers: { Authorization: `Bearer ${tokens.access_token}` },
    });
    expect(await projects.json()).toEqual({ success: true, data: [] });
  });

  it("signs up on the page reached from the footer", async () => {
    const tokens = await signInInBrowser("signup", "hedy@example.com", "frequency hopping");
    const claims = JSON.parse(Buffer.from(tokens.access_token.split(".")[1], "base64url").toString());
    expect(claims.name).toBe("Hedy Lamarr");
  });

  it("imports a project through a signed upload and refuses uploads that break the signature", async () => {
    const { access_token } = await signInInBrowser("signin", "hedy@example.com", "frequency hopping");
    const api = (path: string, init: RequestInit = {}) =>
      fetchWithin(`${cloud.baseUrl}${path}`, {
        ...init,
        headers: { Authorization: `Bearer ${access_token}`, "Content-Type": "application/json" },
      });
    const kml = Buffer.from(readFileSync(join(root, "testdata/kml/one-plot.kml")));
    const sha = createHash("sha256").update(kml).digest("hex");

    const upload = await (
      await api("/v2/blobs/kmz-upload-url", {
        method: "POST",
        body: JSON.stringify({ kmzSha256: sha, kmzSize: kml.length }),
      })
    ).json();
    expect(upload.success).toBe(true);
    const type = "application/vnd.google-earth.kmz";
    // 60 MB announced to an address signed for the real size: refused from the headers alone.
    expect(
      await rawPut(
        upload.data.uploadUrl,
        { "Content-Type": type, "Content-Length": String(60 * 1024 * 1024) },
        Buffer.alloc(64 * 1024),
      ),
    ).toBe(412);
    expect(
      (
        await fetchWithin(upload.data.uploadUrl.replace("X-Tx-Expires=", "X-Tx-Expires=9"), {
          method: "PUT",
          body: kml,
          headers: { "Content-Type": type },
        })
      ).status,
    ).toBe(403);
    expect(
      (await fetchWithin(upload.data.uploadUrl, { method: "PUT", body: kml, headers: { "Content-Type": type } }))
        .status,
    ).toBe(200);

    const created = await (
      await api("/v2/projects", {
        method: "POST",
        body: JSON.stringify({ name: "One plot", kmzBlobUrl: upload.data.blobUrl, kmzSha256: sha }),
      })
    ).json();
    expect(created.data).toMatchObject({ name: "One plot", kmzSha256: sha, parsedKmz: null, deletedAt: null });

    const detail = await (await api(`/v2/projects/${created.data.id}`)).json();
    const download = await fetchWithin(detail.data.kmzDownloadUrl);
    expect(download.status).toBe(200);
    expect(Buffer.from(await download.arrayBuffer()).equals(kml)).toBe(true);

    expect((await api(`/v2/projects/${created.data.id}`, { method: "DELETE" })).status).toBe(204);
    const gone = await (await api(`/v2/projects/${created.data.id}`)).json();
    expect(gone).toMatchObject({ success: false, error: { code: "NOT_FOUND" } });
  });
});
