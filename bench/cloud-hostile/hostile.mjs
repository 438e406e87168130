// A local cloud under attack while honest clients use it. Starts `tessaray-cloud serve` on a free
// loopback port with a throw-away data directory, signs a user up, imports a sample site and lets
// a layout run finish; then for S seconds N honest clients, each on its own keep-alive
// connection, loop over the load benchmark's reads (project list, project detail, run poll,
// signed KMZ download), while attackers, all on loopback:
//   - send request targets of 30,000 characters (answered 414),
//   - send chunked API bodies of 48 MiB, signed in and not (413 after 1 MiB, 401 at once),
//   - send headers one byte a second, and API bodies one byte a second,
//   - hold 8 signed KMZ uploads open, one byte a second,
//   - send malformed requests (bad request lines, bad chunk sizes, a Content-Length of nonsense).
// The cloud's resident memory is sampled every 100 ms. Prints the honest reads' p50/p99 and
// errors, what the attackers got, the memory growth over the idle size, and exits 1 when the
// server died, any honest read failed, their p99 is 100 ms or more, or the memory grew by more
// than 64 MB.
//
//   node bench/cloud-hostile/hostile.mjs [--clients 64] [--seconds 30] [--cloud PATH]
import { spawn } from "node:child_process";
import { createHash, randomBytes } from "node:crypto";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import http from "node:http";
import net from "node:net";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { parseArgs } from "node:util";

const repo = resolve(import.meta.dirname, "../..");
const { values: opts } = parseArgs({
  options: {
    clients: { type: "string", default: "64" },
    seconds: { type: "string", default: "30" },
    cloud: { type: "string", default: process.env.TESSARAY_CLOUD_BIN ?? join(repo, "build/bin/tessaray-cloud") },
  },
});
const clients = Number(opts.clients);
const seconds = Number(opts.seconds);
const REQUEST_MS = 10_000;
const RUN_MS = 120_000;
const RSS_GOAL_MB = 64;

function fail(message) {
  console.error(`cloud-hostile: ${message}`);
  process.exitCode = 1;
}
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// --- the cloud -------------------------------------------------------------------------------

async function startCloud(dataDir) {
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

function rssMb(pid) {
  try {
    const m = /VmRSS:\s+(\d+) kB/.exec(readFileSync(`/proc/${pid}/status`, "utf8"));
    return m ? Number(m[1]) / 1024 : NaN;
  } catch {
    return NaN;
  }
}

// --- honest requests (as in bench/cloud-load) --------------------------------------------------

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
    email: "hostile@example.com",
    password: "hostile bench password",
    name: "Hostile Bench",
  }).toString();
  const formHeaders = { "Content-Type": "application/x-www-form-urlencoded" };
  const authorized = await request(agent, "POST", "/oauth/authorize", { headers: formHeaders, body: form });
  const code = new URL(authorized.headers.location ?? "http://x/").searchParams.get("code");
  if (!code) throw new Error(`sign-up failed: ${authorized.status} ${authorized.body}`);
  const tokens = await request(agent, "POST", "/oauth/token", {
    headers: formHeaders,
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

async function finishedRun(agent, token, projectId) {
  const params = JSON.parse(readFileSync(join(repo, "samples/params-fixed-tilt.json"), "utf8"));
  const run = await api(agent, token, "POST", `/v2/projects/${projectId}/runs`, {
    name: "Before the attack",
    params,
    idempotencyKey: randomBytes(8).toString("hex"),
  });
  const until = Date.now() + RUN_MS;
  while (Date.now() < until) {
    const r = await api(agent, token, "GET", `/v2/projects/${projectId}/runs/${run.run.id}`);
    if (r.status === "DONE") return run.run.id;
    if (["FAILED", "CANCELLED"].includes(r.status)) throw new Error(`the run ended ${r.status}`);
    await sleep(250);
  }
  throw new Error("the run did not finish");
}

function percentile(sorted, p) {
  return sorted.length ? sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))] : NaN;
}

// --- attackers ---------------------------------------------------------------------------------

const outcomes = new Map(); // "kind: what happened" -> count
const open = new Map(); // kind -> connections still waiting for their answer
function count(kind, what) {
  const key = `${kind}: ${what}`;
  outcomes.set(key, (outcomes.get(key) ?? 0) + 1);
}

// One raw connection: writes `head`, then `feed(socket)` may write more; resolves with the status
// line of the answer (or how the connection ended) once the server answers or closes.
function raw(head, feed) {
  return new Promise((done) => {
    const socket = net.connect({ host: base.hostname, port: Number(base.port) });
    let got = "";
    let settled = false;
    const settle = (what) => {
      if (settled) return;
      settled = true;
      socket.destroy();
      done(what);
    };
    socket.setNoDelay(true);
    socket.on("connect", () => {
      socket.write(head);
      if (feed) feed(socket, () => settled);
    });
    socket.on("data", (c) => {
      got += c.toString("latin1");
      const line = got.indexOf("\r\n");
      if (line >= 0) settle(`answered ${got.slice(9, 12)}`);
    });
    socket.on("error", (e) => settle(`connection ${e.code ?? e.message}`));
    socket.on("close", () => settle("closed without an answer"));
    socket.setTimeout(150_000, () => settle("no answer within 150 s"));
  });
}

// Writes `total` bytes of `piece` as fast as the socket takes them.
function pour(piece, total) {
  return (socket, stopped) => {
    let sent = 0;
    const more = () => {
      while (!stopped() && sent < total) {
        sent += piece.length;
        if (!socket.write(piece)) return socket.once("drain", more);
      }
    };
    more();
  };
}

// Writes one byte a second until the connection ends or the bench is over.
function trickle(text, end) {
  return (socket, stopped) => {
    let at = 0;
    const timer = setInterval(() => {
      if (stopped() || performance.now() > end || at >= text.length) return clearInterval(timer);
      socket.write(text[at++]);
    }, 1000);
    socket.on("close", () => clearInterval(timer));
  };
}

function attackers(token, uploadUrls, end) {
  const auth = `Authorization: Bearer ${token}\r\n`;
  const mib = Buffer.alloc(1 << 20, 0x20);
  const chunk = Buffer.concat([Buffer.from("100000\r\n"), mib, Buffer.from("\r\n")]);
  const loop = async (kind, once) => {
    while (performance.now() < end) {
      open.set(kind, (open.get(kind) ?? 0) + 1);
      const what = await once();
      open.set(kind, open.get(kind) - 1);
      count(kind, what);
    }
  };
  const all = [];
  // Long targets.
  for (let i = 0; i < 4; ++i)
    all.push(loop("long target", () => raw(`GET /v2/${"a".repeat(30_000)} HTTP/1.1\r\nHost: x\r\n\r\n`)));
  // 48 MiB chunked bodies, signed in and not.
  for (const [kind, who] of [
    ["48 MiB chunked, signed in", auth],
    ["48 MiB chunked, no token", ""],
  ])
    for (let i = 0; i < 2; ++i)
      all.push(
        loop(kind, () =>
          raw(
            `POST /v2/projects HTTP/1.1\r\nHost: x\r\n${who}Content-Type: application/json\r\n` +
              "Transfer-Encoding: chunked\r\n\r\n",
            pour(chunk, 48 * chunk.length),
          ),
        ),
      );
  // Headers one byte a second.
  for (let i = 0; i < 8; ++i)
    all.push(
      loop("headers 1 byte/s", () =>
        raw("GET /v2/projects HTTP/1.1\r\n", trickle(`Host: x\r\n${auth}${"X-Slow: ".padEnd(200, "s")}\r\n\r\n`, end)),
      ),
    );
  // API bodies one byte a second.
  for (let i = 0; i < 8; ++i)
    all.push(
      loop("API body 1 byte/s", () =>
        raw(
          `POST /v2/projects HTTP/1.1\r\nHost: x\r\n${auth}` +
            "Content-Type: application/json\r\nContent-Length: 1000\r\n\r\n",
          trickle(" ".repeat(1000), end),
        ),
      ),
    );
  // Slow uploads on signed addresses, one byte a second.
  for (const url of uploadUrls)
    all.push(
      loop("upload 1 byte/s", () =>
        raw(
          `PUT ${url.pathname}${url.search} HTTP/1.1\r\nHost: x\r\n` +
            "Content-Type: application/vnd.google-earth.kmz\r\nContent-Length: 1000\r\n\r\n",
          trickle("k".repeat(1000), end),
        ),
      ),
    );
  // Malformed requests.
  const malformed = [
    "HELLO\r\n\r\n",
    "GET / HTTP/9.9\r\n\r\n",
    "POST /v2/projects HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n",
    "POST /v2/projects HTTP/1.1\r\nHost: x\r\nContent-Length: twelve\r\n\r\n",
    `GET /v2/projects HTTP/1.1\r\nHost: x\r\n${"X-Big: " + "h".repeat(40_000)}\r\n\r\n`,
    "GET /v2/projects/%00 HTTP/1.1\r\nHost: x\r\n\r\n",
  ];
  for (let i = 0; i < 2; ++i)
    all.push(loop("malformed", () => raw(malformed[Math.floor(Math.random() * malformed.length)])));
  return all;
}

// --- the bench ---------------------------------------------------------------------------------

async function main() {
  const dataDir = mkdtempSync(join(tmpdir(), "tx-cloud-hostile-"));
  const { child, base: address } = await startCloud(dataDir);
  base = address;
  try {
    const setup = new http.Agent({ keepAlive: true, maxSockets: 4 });
    const token = await signUp(setup);
    const projects = [];
    for (let copy = 0; copy < 3; ++copy)
      projects.push(await importProject(setup, token, "chitradurga-one-plot.kmz", `Hostile site ${copy}`));
    const runId = await finishedRun(setup, token, projects[0]);
    const detail = await api(setup, token, "GET", `/v2/projects/${projects[0]}`);
    const download = new URL(detail.kmzDownloadUrl);
    const uploadUrls = [];
    for (let i = 0; i < 8; ++i)
      uploadUrls.push(
        new URL(
          (await api(setup, token, "POST", "/v2/blobs/kmz-upload-url", { kmzSha256: "a".repeat(64), kmzSize: 1000 }))
            .uploadUrl,
        ),
      );
    setup.destroy();

    await sleep(1000);
    const idle = rssMb(child.pid);
    let peak = idle;
    const sampler = setInterval(() => {
      peak = Math.max(peak, rssMb(child.pid) || 0);
    }, 100);

    const kinds = {
      list: () => `/v2/projects`,
      detail: (n) => `/v2/projects/${projects[n % projects.length]}`,
      poll: () => `/v2/projects/${projects[0]}/runs/${runId}`,
      download: () => download.pathname + download.search,
    };
    const names = Object.keys(kinds);
    const times = Object.fromEntries(names.map((k) => [k, []]));
    const errors = new Map();
    const auth = { Authorization: `Bearer ${token}` };
    const agent = new http.Agent({ keepAlive: true, maxSockets: clients, maxFreeSockets: clients });
    const started = performance.now();
    const end = started + seconds * 1000;

    const attacks = attackers(token, uploadUrls, end);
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
      }
    };
    await Promise.all(Array.from({ length: clients }, (_, c) => client(c)));
    const elapsed = (performance.now() - started) / 1000;
    agent.destroy();
    const alive = child.exitCode === null && child.signalCode === null;
    let health = "no answer";
    try {
      health = String((await request(undefined, "GET", "/health")).status);
    } catch (e) {
      health = String(e.message ?? e);
    }
    // Slow bodies and uploads are still open (the body time-out is 120 s): counted as such, and
    // dropped by the cloud's stop below.
    await Promise.race([Promise.all(attacks), sleep(3_000)]);
    clearInterval(sampler);
    for (const [kind, n] of open) if (n > 0) outcomes.set(`${kind}: still open at the end`, n);

    const all = names.flatMap((k) => times[k]).sort((a, b) => a - b);
    const failures = [...errors.values()].reduce((a, b) => a + b, 0);
    const growth = peak - idle;
    console.log(`cloud-hostile: ${clients} honest keep-alive clients for ${elapsed.toFixed(1)} s beside the attackers`);
    console.log(
      `  honest reads ${all.length + failures}, ${(all.length / elapsed).toFixed(0)} answered/s, errors ${failures}`,
    );
    for (const k of names) {
      const t = times[k].sort((a, b) => a - b);
      console.log(
        `  ${k.padEnd(9)} n=${String(t.length).padStart(7)}  p50 ${percentile(t, 50).toFixed(1)} ms  p99 ${percentile(t, 99).toFixed(1)} ms  max ${(t.at(-1) ?? NaN).toFixed(1)} ms`,
      );
    }
    console.log(`  all       p50 ${percentile(all, 50).toFixed(1)} ms  p99 ${percentile(all, 99).toFixed(1)} ms`);
    for (const [message, n] of errors) console.log(`  error x${n}: ${message}`);
    console.log(`  resident memory: idle ${idle.toFixed(1)} MB, peak ${peak.toFixed(1)} MB (+${growth.toFixed(1)} MB)`);
    console.log(`  server alive: ${alive}, /health after: ${health}`);
    console.log("  attackers:");
    for (const [what, n] of [...outcomes].sort()) console.log(`    ${String(n).padStart(6)} x ${what}`);
    if (!alive || health !== "200") fail("the server did not survive");
    if (failures) fail(`${failures} honest requests failed`);
    if (!(percentile(all, 99) < 100)) fail("p99 of the honest reads is 100 ms or more");
    if (!(growth <= RSS_GOAL_MB)) fail(`resident memory grew by more than ${RSS_GOAL_MB} MB`);
  } finally {
    await stopCloud(child);
    rmSync(dataDir, { recursive: true, force: true });
  }
}

const guard = setTimeout(
  () => {
    console.error("cloud-hostile: gave up after the time limit");
    process.exit(2);
  },
  (seconds + 300) * 1000,
);
guard.unref();
main().catch((e) => {
  console.error(`cloud-hostile: ${e.stack ?? e}`);
  process.exitCode = 1;
});
