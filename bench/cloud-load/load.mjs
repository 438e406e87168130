// Load on a local cloud from many keep-alive clients at once. Starts `tessaray-cloud serve` on a
// free loopback port with a throw-away data directory, signs a user up, imports the sample
// sites as projects and lets a first layout run finish; then N clients, each on its own
// keep-alive connection, loop for S seconds over project lists, project details, run polls and
// signed KMZ downloads. Meanwhile one new run is created and polled until it is computed.
// Prints throughput, p50/p99 per kind of request and the errors, and exits 1 when any request
// failed, the reads' p99 is 100 ms or more, or the new run was not computed.
//
// With --pause MS each client waits that long after every answer (a polling client's pace);
// without it every client sends its next request at once, so that the latency is mostly the
// queue of 256 requests in flight (about clients / throughput).
//
//   node bench/cloud-load/load.mjs [--clients 256] [--seconds 30] [--pause 0] [--cloud PATH]
import { spawn } from "node:child_process";
import { createHash, randomBytes } from "node:crypto";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import http from "node:http";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { parseArgs } from "node:util";

const repo = resolve(import.meta.dirname, "../..");
const { values: opts } = parseArgs({
  options: {
    clients: { type: "string", default: "256" },
    seconds: { type: "string", default: "30" },
    pause: { type: "string", default: "0" },
    cloud: { type: "string", default: process.env.TESSARAY_CLOUD_BIN ?? join(repo, "build/bin/tessaray-cloud") },
  },
});
const clients = Number(opts.clients);
const seconds = Number(opts.seconds);
const pause = Number(opts.pause);
const REQUEST_MS = 10_000;
const RUN_MS = 120_000;

function fail(message) {
  console.error(`cloud-load: ${message}`);
  process.exitCode = 1;
}

// --- the cloud -------------------------------------------------------------------------------

async function startCloud(dataDir) {
  // The cloud logs as it would for a team (one line per request); the lines are read and dropped.
  const child = spawn(
    opts.cloud,
    ["serve", "--listen", "127.0.0.1:0", "--data", dataDir, "--pvgis-url=", "--nasa-power-url="],
    { stdio: ["ignore", "pipe", "pipe"] },
  );
  let out = "";
  let started = false;
  child.stderr.on("data", (c) => {
    if (!started) out += c;
  });
  return await new Promise((done, failed) => {
    const timer = setTimeout(() => {
      child.kill("SIGKILL");
      failed(new Error(`no address within 30 s:\n${out}`));
    }, 30_000);
    child.stdout.on("data", (c) => {
      if (started) return;
      out += c;
      const m = /tessaray-cloud listening on (http:\/\/127\.0\.0\.1:\d+)\n/.exec(out);
      if (m) {
        started = true;
        clearTimeout(timer);
        done({ child, base: new URL(m[1]) });
      }
    });
    child.once("exit", (code) => {
      clearTimeout(timer);
      failed(new Error(`cloud exited with ${code}:\n${out}`));
    });
    child.once("error", (e) => {
      clearTimeout(timer);
      failed(e);
    });
  });
}

async function stopCloud(child) {
  if (child.exitCode !== null || child.signalCode !== null) return;
  const exited = new Promise((r) => child.once("exit", r));
  child.kill("SIGTERM");
  const timer = setTimeout(() => child.kill("SIGKILL"), 10_000);
  await exited;
  clearTimeout(timer);
}

// --- requests --------------------------------------------------------------------------------

let base;
function request(agent, method, path, { headers = {}, body } = {}) {
  return new Promise((done, failed) => {
    const req = http.request(
      { host: base.hostname, port: base.port, method, path, agent, headers, timeout: REQUEST_MS },
      (res) => {
        const chunks = [];
        res.on("data", (c) => chunks.push(c));
        res.on("end", () => done({ status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks) }));
        res.on("error", failed);
      },
    );
    req.on("timeout", () => req.destroy(new Error(`no answer within ${REQUEST_MS} ms`)));
    req.on("error", failed);
    req.end(body);
  });
}

async function api(agent, token, method, path, json) {
  const body = json === undefined ? undefined : Buffer.from(JSON.stringify(json));
  const headers = { Authorization: `Bearer ${token}` };
  if (body) Object.assign(headers, { "Content-Type": "application/json", "Content-Length": body.length });
  const res = await request(agent, method, path, { headers, body });
  const answer = JSON.parse(res.body.toString() || "null");
  if (res.status >= 300) throw new Error(`${method} ${path}: ${res.status} ${res.body}`);
  return answer.data;
}

async function signUp(agent) {
  const settings = JSON.parse(readFileSync(join(repo, "settings/tessaray.json"), "utf8"));
  const verifier = randomBytes(32).toString("base64url");
  const redirect = "http://127.0.0.1:9";
  const form = new URLSearchParams({
    response_type: "code",
    client_id: settings.oauthClientId,
    redirect_uri: redirect,
    scope: "profile email offline_access",
    state: "bench",
    code_challenge_method: "S256",
    code_challenge: createHash("sha256").update(verifier).digest("base64url"),
    action: "signup",
    email: "load@example.com",
    password: "load bench password",
    name: "Load Bench",
  }).toString();
  const form_headers = { "Content-Type": "application/x-www-form-urlencoded" };
  const authorized = await request(agent, "POST", "/oauth/authorize", { headers: form_headers, body: form });
  const code = new URL(authorized.headers.location ?? "http://x/").searchParams.get("code");
  if (!code) throw new Error(`sign-up failed: ${authorized.status} ${authorized.body}`);
  const tokens = await request(agent, "POST", "/oauth/token", {
    headers: form_headers,
    body: new URLSearchParams({
      grant_type: "authorization_code",
      code,
      redirect_uri: redirect,
      code_verifier: verifier,
      client_id: settings.oauthClientId,
    }).toString(),
  });
  return JSON.parse(tokens.body.toString()).access_token;
}

async function importProject(agent, token, file, name) {
  const kmz = readFileSync(join(repo, "samples", file));
  const sha = createHash("sha256").update(kmz).digest("hex");
  const up = await api(agent, token, "POST", "/v2/blobs/kmz-upload-url", { kmzSha256: sha, kmzSize: kmz.length });
  const put = await request(agent, "PUT", new URL(up.uploadUrl).pathname + new URL(up.uploadUrl).search, {
    headers: { "Content-Type": "application/vnd.google-earth.kmz", "Content-Length": kmz.length },
    body: kmz,
  });
  if (put.status !== 200) throw new Error(`upload: ${put.status} ${put.body}`);
  const project = await api(agent, token, "POST", "/v2/projects", { name, kmzBlobUrl: up.blobUrl, kmzSha256: sha });
  await api(agent, token, "POST", `/v2/projects/${project.id}/parse-kmz`, {});
  return project.id;
}

const params = JSON.parse(readFileSync(join(repo, "samples/params-fixed-tilt.json"), "utf8"));
async function createRun(agent, token, projectId, name) {
  const run = await api(agent, token, "POST", `/v2/projects/${projectId}/runs`, {
    name,
    params,
    idempotencyKey: randomBytes(8).toString("hex"),
  });
  return run.run.id;
}

async function waitForRun(agent, token, projectId, runId, ms) {
  const until = Date.now() + ms;
  while (Date.now() < until) {
    const run = await api(agent, token, "GET", `/v2/projects/${projectId}/runs/${runId}`);
    if (["DONE", "FAILED", "CANCELLED"].includes(run.status)) return run.status;
    await new Promise((r) => setTimeout(r, 250));
  }
  return "not finished";
}

// --- the load --------------------------------------------------------------------------------

function percentile(sorted, p) {
  return sorted.length ? sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))] : NaN;
}

async function main() {
  const dataDir = mkdtempSync(join(tmpdir(), "tx-cloud-load-"));
  const { child, base: address } = await startCloud(dataDir);
  base = address;
  try {
    const setup = new http.Agent({ keepAlive: true, maxSockets: 4 });
    const token = await signUp(setup);
    const projects = [];
    for (const [i, file] of ["chitradurga-one-plot.kmz", "kolayat-three-plots.kmz"].entries())
      for (let copy = 0; copy < 3; ++copy)
        projects.push(await importProject(setup, token, file, `Load site ${i}-${copy}`));
    const runProject = projects[0];
    const runId = await createRun(setup, token, runProject, "Before the load");
    const first = await waitForRun(setup, token, runProject, runId, RUN_MS);
    if (first !== "DONE") throw new Error(`the first run ended ${first}`);
    const detail = await api(setup, token, "GET", `/v2/projects/${runProject}`);
    const download = new URL(detail.kmzDownloadUrl);
    setup.destroy();

    const kinds = {
      list: () => `/v2/projects`,
      detail: (n) => `/v2/projects/${projects[n % projects.length]}`,
      poll: () => `/v2/projects/${runProject}/runs/${runId}`,
      download: () => download.pathname + download.search,
    };
    const names = Object.keys(kinds);
    const times = Object.fromEntries(names.map((k) => [k, []]));
    const errors = new Map();
    const auth = { Authorization: `Bearer ${token}` };
    const agent = new http.Agent({ keepAlive: true, maxSockets: clients, maxFreeSockets: clients });
    const started = performance.now();
    const end = started + seconds * 1000;

    const client = async (c) => {
      for (let n = c; performance.now() < end; ++n) {
        const kind = names[n % names.length];
        const t0 = performance.now();
        try {
          const res = await request(agent, "GET", kinds[kind](n), { headers: kind === "download" ? {} : auth });
          if (res.status !== 200) throw new Error(`${kind}: status ${res.status}`);
          times[kind].push(performance.now() - t0);
        } catch (e) {
          const key = String(e.message ?? e);
          errors.set(key, (errors.get(key) ?? 0) + 1);
        }
        if (pause > 0) await new Promise((r) => setTimeout(r, pause));
      }
    };

    // A run created while the load goes on must still be computed.
    const during = (async () => {
      await new Promise((r) => setTimeout(r, Math.min(5000, (seconds * 1000) / 4)));
      const runAgent = new http.Agent({ keepAlive: true, maxSockets: 1 });
      const t0 = performance.now();
      const id = await createRun(runAgent, token, projects[3], "During the load");
      const status = await waitForRun(runAgent, token, projects[3], id, RUN_MS);
      runAgent.destroy();
      return { status, ms: performance.now() - t0, withinLoad: performance.now() < end };
    })();

    await Promise.all(Array.from({ length: clients }, (_, c) => client(c)));
    const elapsed = (performance.now() - started) / 1000;
    agent.destroy();
    const run = await during;

    const all = names.flatMap((k) => times[k]).sort((a, b) => a - b);
    const failures = [...errors.values()].reduce((a, b) => a + b, 0);
    console.log(
      `cloud-load: ${clients} keep-alive clients for ${elapsed.toFixed(1)} s` +
        (pause > 0 ? `, each pausing ${pause} ms after an answer` : ", none pausing"),
    );
    console.log(
      `  requests ${all.length + failures}, ${(all.length / elapsed).toFixed(0)} answered/s, errors ${failures}`,
    );
    for (const k of names) {
      const t = times[k].sort((a, b) => a - b);
      console.log(
        `  ${k.padEnd(9)} n=${String(t.length).padStart(7)}  p50 ${percentile(t, 50).toFixed(1)} ms  p99 ${percentile(t, 99).toFixed(1)} ms  max ${(t.at(-1) ?? NaN).toFixed(1)} ms`,
      );
    }
    console.log(`  all       p50 ${percentile(all, 50).toFixed(1)} ms  p99 ${percentile(all, 99).toFixed(1)} ms`);
    for (const [message, count] of errors) console.log(`  error x${count}: ${message}`);
    console.log(
      `  run created during the load: ${run.status} after ${(run.ms / 1000).toFixed(1)} s` +
        (run.withinLoad ? " (while the load ran)" : " (after the load ended)"),
    );
    if (failures) fail(`${failures} requests failed`);
    if (!(percentile(all, 99) < 100)) fail("p99 of the reads is 100 ms or more");
    if (run.status !== "DONE") fail(`the run created during the load ended ${run.status}`);
  } finally {
    await stopCloud(child);
    rmSync(dataDir, { recursive: true, force: true });
  }
}

const guard = setTimeout(
  () => {
    console.error("cloud-load: gave up after the time limit");
    process.exit(2);
  },
  (seconds + 300) * 1000,
);
guard.unref();
main().catch((e) => {
  console.error(`cloud-load: ${e.stack ?? e}`);
  process.exitCode = 1;
});
