// How the run queue scales with worker processes on PostgreSQL and an S3 store. Starts a
// throw-away PostgreSQL (scripts/test-postgres, its socket in a private folder; with
// pg_stat_statements, and with PostgreSQL's own durable commits unless --fast-commits) and a
// throw-away OpenStack Swift with its S3 API (scripts/test-swift, loopback only). Then, for 1, 2
// and 4 worker processes in turn, each round on a database and a bucket of its own:
//   - `tessaray-cloud serve --run-workers 0` on them (the API computes nothing itself),
//   - a user signed up, a project of one small plot (120 m by 80 m, written here as KML and
//     uploaded to the store's own pre-signed address),
//   - a burst of R sweep runs of V variants each created while no worker runs, so the queue holds
//     R × V slices and R joins; a variant of that plot is a few milliseconds of computing, so the
//     round measures the queue rather than the layout engine,
//   - N `tessaray-cloud worker --run-workers 1` processes started at once, each with a lease of
//     --lease-ms (short, so that held work is renewed often), until every run is final.
// From pg_stat_statements it counts the claims (the UPDATE that takes a slice or a join) and the
// heartbeats (the UPDATE that renews a lease), and from the tables the window from the first
// claim to the last run done. Prints per round runs per minute, claims/s, heartbeats/s and the
// digest of every variant's figures; exits 1 when a run did not end DONE or the figures differ
// between rounds. The ratio of the last round's claims and heartbeats per second to the first's
// is printed beside the goal (3×); on a machine with fewer cores than workers it says so.
//
//   node bench/cloud-scaling/scaling.mjs [--workers 1,2,4] [--runs 100] [--variants 10]
//                                        [--lease-ms 200] [--fast-commits] [--cloud PATH]
import { execFile, spawn, spawnSync } from "node:child_process";
import { createHash, createHmac, randomBytes } from "node:crypto";
import { mkdtempSync, readFileSync, rmSync, existsSync } from "node:fs";
import http from "node:http";
import { availableParallelism, loadavg, tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { parseArgs, promisify } from "node:util";

const repo = resolve(import.meta.dirname, "../..");
const { values: opts } = parseArgs({
  options: {
    workers: { type: "string", default: "1,2,4" },
    runs: { type: "string", default: "100" },
    variants: { type: "string", default: "10" },
    "lease-ms": { type: "string", default: "200" },
    "fast-commits": { type: "boolean", default: false },
    cloud: { type: "string", default: process.env.TESSARAY_CLOUD_BIN ?? join(repo, "build/bin/tessaray-cloud") },
  },
});
const rounds = opts.workers.split(",").map(Number);
const runCount = Number(opts.runs);
const variantCount = Number(opts.variants);
const leaseMs = Number(opts["lease-ms"]);
if (rounds.some((n) => !(n >= 1 && n <= 64)) || !(runCount >= 1) || !(variantCount >= 1 && variantCount <= 40))
  throw new Error("--workers takes 1 to 64 each, --runs at least 1, --variants 1 to 40");
const REQUEST_MS = 15_000;
const START_MS = 60_000; // a cloud process until it says it is ready
const STORE_START_MS = 300_000; // Swift takes minutes to start on a loaded machine
const ROUND_MS = 600_000; // a round's burst until every run is final
const execFileAsync = promisify(execFile);
const exe = (file, args, options = {}) =>
  execFileAsync(file, args, { timeout: STORE_START_MS, maxBuffer: 16 << 20, ...options });

// --- what is started, and stopping it ----------------------------------------------------------

const temp = mkdtempSync(join(tmpdir(), "tx-cloud-scaling-"));
const pgState = join(temp, "postgres");
const swiftState = join(temp, "swift");
const children = new Set();
let stopped = false;

function stopEverythingNow() {
  if (stopped) return;
  stopped = true;
  for (const child of children) if (child.exitCode === null && child.signalCode === null) child.kill("SIGKILL");
  for (const [script, state] of [
    ["scripts/test-swift", swiftState],
    ["scripts/test-postgres", pgState],
  ])
    if (existsSync(state)) {
      try {
        // Synchronous on purpose: this also runs on the way out after a signal.
        const { status } = spawnSyncBounded(join(repo, script), ["stop", state]);
        if (status !== 0) console.error(`cloud-scaling: ${script} stop answered ${status}`);
      } catch (e) {
        console.error(`cloud-scaling: ${script} stop: ${e.message}`);
      }
    }
  rmSync(temp, { recursive: true, force: true });
}

function spawnSyncBounded(file, args) {
  return spawnSync(file, args, { stdio: "inherit", timeout: 30_000 });
}

for (const signal of ["SIGINT", "SIGTERM", "SIGHUP"])
  process.on(signal, () => {
    console.error(`cloud-scaling: stopped by ${signal}`);
    stopEverythingNow();
    process.exit(130);
  });

// Starts a cloud process and waits (bounded) for the line that says it is ready.
function startProcess(label, args, ready, env = {}) {
  const child = spawn(opts.cloud, args, { stdio: ["ignore", "pipe", "pipe"], env: { ...process.env, ...env } });
  children.add(child);
  let log = "";
  const keep = (c) => {
    if (log.length < 1 << 20) log += c;
  };
  child.stderr.on("data", keep);
  return new Promise((done, failed) => {
    let out = "";
    const timer = setTimeout(() => {
      child.kill("SIGKILL");
      failed(new Error(`${label}: not ready within ${START_MS / 1000} s:\n${out}${log}`));
    }, START_MS);
    child.stdout.on("data", (c) => {
      keep(c);
      out += c;
      const m = ready.exec(out);
      if (m) {
        clearTimeout(timer);
        child.stdout.removeAllListeners("data");
        child.stdout.resume();
        done({ child, match: m, log: () => log });
      }
    });
    child.once("exit", (code, signal) => {
      clearTimeout(timer);
      failed(new Error(`${label} exited with ${code ?? signal}:\n${out}${log}`));
    });
    child.once("error", (e) => {
      clearTimeout(timer);
      failed(e);
    });
  });
}

async function stopProcess(child) {
  if (child.exitCode !== null || child.signalCode !== null) {
    children.delete(child);
    return;
  }
  const exited = new Promise((r) => child.once("exit", r));
  child.kill("SIGTERM");
  const timer = setTimeout(() => child.kill("SIGKILL"), 10_000);
  await exited;
  clearTimeout(timer);
  children.delete(child);
}

// --- PostgreSQL and Swift ------------------------------------------------------------------------

let pgUrl;
function databaseUrl(name) {
  return pgUrl.replace(/^postgresql:\/\/\/[^?]*/, `postgresql:///${name}`);
}
async function psql(url, sql) {
  const { stdout } = await exe("psql", [url, "-X", "-At", "-q", "-F", "\x1f", "-v", "ON_ERROR_STOP=1", "-c", sql], {
    timeout: REQUEST_MS,
  });
  return stdout
    .trim()
    .split("\n")
    .filter((l) => l !== "")
    .map((l) => l.split("\x1f"));
}

async function startPostgres() {
  // Durable commits are what a deployment runs with; the test server's fast ones on request.
  const durable = opts["fast-commits"] ? "" : " -c fsync=on -c synchronous_commit=on -c full_page_writes=on";
  await exe(join(repo, "scripts/test-postgres"), ["start", pgState], {
    env: {
      ...process.env,
      TESSARAY_TEST_POSTGRES_SETTINGS: `-c shared_preload_libraries=pg_stat_statements${durable}`,
    },
  });
  if (existsSync(join(pgState, "skipped")))
    throw new Error(`no PostgreSQL: ${readFileSync(join(pgState, "skipped"), "utf8").trim()}`);
  pgUrl = readFileSync(join(pgState, "url"), "utf8").trim();
  await psql(pgUrl, "CREATE EXTENSION IF NOT EXISTS pg_stat_statements");
}

let s3;
async function startSwift() {
  await exe(join(repo, "scripts/test-swift"), ["start", swiftState]);
  if (existsSync(join(swiftState, "skipped")))
    throw new Error(`no S3 store: ${readFileSync(join(swiftState, "skipped"), "utf8").trim()}`);
  const credentials = Object.fromEntries(
    readFileSync(join(swiftState, "credentials"), "utf8")
      .trim()
      .split("\n")
      .map((l) => [l.slice(0, l.indexOf("=")), l.slice(l.indexOf("=") + 1)]),
  );
  s3 = {
    endpoint: readFileSync(join(swiftState, "endpoint"), "utf8").trim(),
    credentialsFile: join(swiftState, "credentials"),
    user: credentials.AWS_ACCESS_KEY_ID,
    key: credentials.AWS_SECRET_ACCESS_KEY,
  };
}

// A new bucket: S3's PUT Bucket, signed with Signature Version 4 in its header form.
async function createBucket(name) {
  const url = new URL(`${s3.endpoint}/${name}`);
  const amzDate = new Date().toISOString().replace(/[-:]/g, "").replace(/\.\d+/, "");
  const day = amzDate.slice(0, 8);
  const scope = `${day}/us-east-1/s3/aws4_request`;
  const payload = createHash("sha256").update("").digest("hex");
  const signed = "host;x-amz-content-sha256;x-amz-date";
  const canonical = ["PUT", url.pathname, "", `host:${url.host}`, `x-amz-content-sha256:${payload}`];
  canonical.push(`x-amz-date:${amzDate}`, "", signed, payload);
  const toSign = ["AWS4-HMAC-SHA256", amzDate, scope, createHash("sha256").update(canonical.join("\n")).digest("hex")];
  let key = Buffer.from(`AWS4${s3.key}`);
  for (const part of [day, "us-east-1", "s3", "aws4_request"]) key = createHmac("sha256", key).update(part).digest();
  const signature = createHmac("sha256", key).update(toSign.join("\n")).digest("hex");
  const made = await request("PUT", url.href, {
    headers: {
      "x-amz-date": amzDate,
      "x-amz-content-sha256": payload,
      Authorization: `AWS4-HMAC-SHA256 Credential=${s3.user}/${scope}, SignedHeaders=${signed}, Signature=${signature}`,
      "Content-Length": 0,
    },
  });
  if (made.status !== 200) throw new Error(`bucket ${name}: ${made.status} ${made.body}`);
}

// --- HTTP ----------------------------------------------------------------------------------------

const agent = new http.Agent({ keepAlive: true, maxSockets: 8 });
function request(method, url, { headers = {}, body } = {}) {
  return new Promise((done, failed) => {
    const req = http.request(url, { method, agent, headers, timeout: REQUEST_MS }, (res) => {
      const chunks = [];
      res.on("data", (c) => chunks.push(c));
      res.on("end", () => done({ status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks) }));
      res.on("error", failed);
    });
    req.on("timeout", () => req.destroy(new Error(`${method} ${url}: no answer within ${REQUEST_MS} ms`)));
    req.on("error", failed);
    req.end(body);
  });
}

async function api(base, token, method, path, json) {
  const body = json === undefined ? undefined : Buffer.from(JSON.stringify(json));
  const headers = { Authorization: `Bearer ${token}` };
  if (body) Object.assign(headers, { "Content-Type": "application/json", "Content-Length": body.length });
  const res = await request(method, base + path, { headers, body });
  if (res.status >= 300) throw new Error(`${method} ${path}: ${res.status} ${res.body}`);
  return JSON.parse(res.body.toString()).data;
}

async function signUp(base, email) {
  const settings = JSON.parse(readFileSync(join(repo, "settings/tessaray.json"), "utf8"));
  const verifier = randomBytes(32).toString("base64url");
  const redirect = "http://127.0.0.1:9";
  const formHeaders = { "Content-Type": "application/x-www-form-urlencoded" };
  const authorized = await request("POST", `${base}/oauth/authorize`, {
    headers: formHeaders,
    body: new URLSearchParams({
      response_type: "code",
      client_id: settings.oauthClientId,
      redirect_uri: redirect,
      scope: "profile email offline_access",
      state: "bench",
      code_challenge_method: "S256",
      code_challenge: createHash("sha256").update(verifier).digest("base64url"),
      action: "signup",
      email,
      password: "scaling bench password",
      name: "Scaling Bench",
    }).toString(),
  });
  const code = new URL(authorized.headers.location ?? "http://x/").searchParams.get("code");
  if (!code) throw new Error(`sign-up failed: ${authorized.status} ${authorized.body}`);
  const tokens = await request("POST", `${base}/oauth/token`, {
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

// --- CPU ----------------------------------------------------------------------------------------

// The machine's busy and total time so far (all cores, in clock ticks), from /proc/stat.
function machineTicks() {
  const [, ...fields] = readFileSync("/proc/stat", "utf8").split("\n")[0].trim().split(/\s+/);
  const n = fields.map(Number);
  const total = n.slice(0, 8).reduce((a, b) => a + b, 0);
  return { busy: total - n[3] - n[4], total };
}

// The CPU time a process has used (user and system, clock ticks).
function processTicks(pid) {
  const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
  const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
  return Number(fields[11]) + Number(fields[12]);
}
const TICKS_PER_S = 100;

// --- the site and the burst ----------------------------------------------------------------------

// One plot of 120 m by 80 m near Jodhpur, as bare KML: room for a couple of dozen tables.
function siteKml() {
  const lon0 = 73.1;
  const lat0 = 26.2;
  const point = (x, y) =>
    `${(lon0 + x / (111320 * Math.cos((lat0 * Math.PI) / 180))).toFixed(7)},${(lat0 + y / 110574).toFixed(7)},0`;
  const ring = [point(0, 0), point(120, 0), point(120, 80), point(0, 80), point(0, 0)].join(" ");
  return (
    `<?xml version="1.0" encoding="UTF-8"?><kml xmlns="http://www.opengis.net/kml/2.2"><Document>` +
    `<Placemark><name>Plot A</name><Polygon><outerBoundaryIs><LinearRing><coordinates>${ring}` +
    `</coordinates></LinearRing></outerBoundaryIs></Polygon></Placemark></Document></kml>`
  );
}

async function importSite(base, token) {
  const kml = Buffer.from(siteKml());
  const sha = createHash("sha256").update(kml).digest("hex");
  const up = await api(base, token, "POST", "/v2/blobs/kmz-upload-url", { kmzSha256: sha, kmzSize: kml.length });
  if (!up.uploadUrl.startsWith(s3.endpoint)) throw new Error(`the upload address is not the store's: ${up.uploadUrl}`);
  const put = await request("PUT", up.uploadUrl, {
    headers: { "Content-Type": "application/vnd.google-earth.kmz", "Content-Length": kml.length },
    body: kml,
  });
  if (put.status !== 200) throw new Error(`upload to the store: ${put.status} ${put.body}`);
  const project = await api(base, token, "POST", "/v2/projects", {
    name: "Scaling site",
    kmzBlobUrl: up.blobUrl,
    kmzSha256: sha,
  });
  await api(base, token, "POST", `/v2/projects/${project.id}/parse-kmz`, {});
  return project.id;
}

const params = JSON.parse(readFileSync(join(repo, "samples/params-fixed-tilt.json"), "utf8"));
// Row spacings 6, 6.5, 7, ... m: one variant each.
const vary = [{ name: "row_spacing", values: Array.from({ length: variantCount }, (_, i) => 6 + i / 2) }];

// --- one round -----------------------------------------------------------------------------------

// The statements as pg_stat_statements shows them (constants as $N). A claim counts the attempt.
const kinds = {
  sliceClaims: /^UPDATE run_slices SET status = .* attempts = attempts \+ /,
  joinClaims: /^UPDATE runs SET joining = .* join_attempts = join_attempts \+ /,
  sliceHeartbeats: /^UPDATE run_slices SET lease_until = \S+ WHERE id = /,
  joinHeartbeats: /^UPDATE runs SET join_until = \S+ WHERE id = /,
};

async function round(workers) {
  const db = `scaling_w${workers}`;
  const bucket = `tessaray-scaling-w${workers}-${randomBytes(4).toString("hex")}`;
  await psql(pgUrl, `CREATE DATABASE ${db}`);
  await createBucket(bucket);
  const dbUrl = databaseUrl(db);
  const shared = [
    "--database",
    dbUrl,
    "--objects",
    `s3://${bucket}`,
    "--s3-endpoint",
    s3.endpoint,
    "--s3-credentials",
    s3.credentialsFile,
    "--pvgis-url=",
    "--nasa-power-url=",
  ];
  const dataDir = join(temp, `serve-w${workers}`);
  const serve = await startProcess(
    "serve",
    ["serve", "--listen", "127.0.0.1:0", "--data", dataDir, "--run-workers", "0", ...shared],
    /tessaray-cloud listening on (http:\/\/127\.0\.0\.1:\d+)\n/,
  );
  const base = serve.match[1];
  const started = [];
  try {
    const token = await signUp(base, `scaling-w${workers}@example.com`);
    const project = await importSite(base, token);
    const runs = [];
    for (let k = 0; k < runCount; ++k) {
      const created = await api(base, token, "POST", `/v2/projects/${project}/runs`, {
        name: `Burst ${k + 1}`,
        params,
        idempotencyKey: randomBytes(8).toString("hex"),
        sweep: { vary },
      });
      runs.push({ name: `Burst ${k + 1}`, id: created.run.id });
    }

    // The workers, all at once, each computing one thing at a time.
    // What the machine does without the workers (other users, the idle servers), over 3 s.
    const idle0 = machineTicks();
    await new Promise((r) => setTimeout(r, 3000));
    const idle1 = machineTicks();
    const load = loadavg()[0];
    const cpu0 = machineTicks();
    const t0 = performance.now();
    const starting = [];
    for (let w = 0; w < workers; ++w) {
      const dir = join(temp, `worker-w${workers}-${w}`);
      starting.push(
        startProcess(
          `worker ${w + 1}`,
          ["worker", "--data", dir, "--run-workers", "1", ...shared],
          /tessaray-cloud worker (\S+) started\n/,
          { TESSARAY_CLOUD_RUN_LEASE_MS: String(leaseMs) },
        ).then((p) => {
          started.push(p);
          return p;
        }),
      );
    }
    await Promise.all(starting);
    const until = Date.now() + ROUND_MS;
    for (;;) {
      const [[open]] = await psql(dbUrl, "SELECT count(*) FROM runs WHERE status IN ('QUEUED', 'RUNNING')");
      if (Number(open) === 0) break;
      if (Date.now() > until) throw new Error(`${open} runs still open after ${ROUND_MS / 1000} s`);
      await new Promise((r) => setTimeout(r, 250));
    }
    const wallS = (performance.now() - t0) / 1000;
    const cpu1 = machineTicks();
    const workerCpuS = started.reduce((sum, p) => sum + processTicks(p.child.pid), 0) / TICKS_PER_S;
    for (const p of started) await stopProcess(p.child);

    // The window from the first claim to the last run done, as the database saw it.
    const [[first, last]] = await psql(
      dbUrl,
      "SELECT (SELECT min(started_at) FROM run_slices), (SELECT max(all_slices_completed_at) FROM runs)",
    );
    const windowS = (Date.parse(last) - Date.parse(first)) / 1000;
    const [[slices, attempts, retaken]] = await psql(
      dbUrl,
      "SELECT count(*), sum(attempts), count(*) FILTER (WHERE attempts > 1) FROM run_slices",
    );
    const [[joinAttempts]] = await psql(dbUrl, "SELECT sum(join_attempts) FROM runs");
    const owners = await psql(dbUrl, "SELECT lease_owner, count(*) FROM run_slices GROUP BY 1 ORDER BY 2 DESC");
    const counts = Object.fromEntries(Object.keys(kinds).map((k) => [k, 0]));
    const statements = await psql(
      pgUrl,
      `SELECT regexp_replace(query, '\\s+', ' ', 'g'), calls, total_exec_time FROM pg_stat_statements s` +
        ` JOIN pg_database d ON d.oid = s.dbid WHERE d.datname = '${db}' ORDER BY total_exec_time DESC`,
    );
    for (const [query, calls] of statements)
      for (const [kind, re] of Object.entries(kinds)) if (re.test(query)) counts[kind] += Number(calls);
    // Where PostgreSQL spent its time: the three costliest statements.
    const costliest = statements.slice(0, 3).map(([query, calls, ms]) => ({
      query: query.slice(0, 60),
      calls: Number(calls),
      meanMs: Number(ms) / Number(calls),
      totalS: Number(ms) / 1000,
    }));

    // Every variant's figures, in the order of the burst.
    const results = [];
    let notDone = 0;
    for (const run of runs) {
      const detail = await api(base, token, "GET", `/v2/projects/${project}/runs/${run.id}`);
      if (detail.status !== "DONE") ++notDone;
      results.push({
        name: run.name,
        status: detail.status,
        variants: (detail.variants ?? []).map((v) => ({
          index: v.index,
          values: v.values,
          status: v.status,
          figures: v.figures,
        })),
      });
    }
    const variantsDone = results.flatMap((r) => r.variants).filter((v) => v.status === "done").length;
    const claims = counts.sliceClaims + counts.joinClaims;
    const heartbeats = counts.sliceHeartbeats + counts.joinHeartbeats;
    return {
      workers,
      load,
      wallS,
      // Cores busy over the round (everything on the machine), and the workers' own share.
      busyCores: ((cpu1.busy - cpu0.busy) / (cpu1.total - cpu0.total)) * availableParallelism(),
      busyBefore: ((idle1.busy - idle0.busy) / (idle1.total - idle0.total)) * availableParallelism(),
      workerCpuS,
      costliest,
      windowS,
      runsPerMinute: (runCount / windowS) * 60,
      claims,
      heartbeats,
      counts,
      claimsFromTables: Number(attempts) + Number(joinAttempts),
      slices: Number(slices),
      retaken: Number(retaken),
      owners,
      notDone,
      variantsDone,
      digest: createHash("sha256").update(JSON.stringify(results)).digest("hex"),
    };
  } finally {
    for (const p of started) await stopProcess(p.child);
    await stopProcess(serve.child);
  }
}

// --- the report ----------------------------------------------------------------------------------

async function main() {
  const cores = availableParallelism();
  console.log(
    `cloud-scaling: ${runCount} sweep runs of ${variantCount} variants (one 120 m × 80 m plot), ` +
      `leases of ${leaseMs} ms, ${opts["fast-commits"] ? "fast (non-durable)" : "durable"} commits, ` +
      `${cores} cores, load ${loadavg()[0].toFixed(2)} at start`,
  );
  await startPostgres();
  console.log("cloud-scaling: PostgreSQL started; starting Swift (minutes on a loaded machine)");
  await startSwift();
  console.log(`cloud-scaling: Swift's S3 API at ${s3.endpoint}`);
  const results = [];
  for (const workers of rounds) {
    const r = await round(workers);
    results.push(r);
    const rate = (n) => (n / r.windowS).toFixed(1);
    console.log(
      `  ${String(workers).padStart(2)} worker${workers === 1 ? " " : "s"}: ` +
        `${r.windowS.toFixed(2)} s first claim to last run done (${r.wallS.toFixed(2)} s from the workers' start), ` +
        `${r.runsPerMinute.toFixed(0)} runs/min; ` +
        `claims ${r.claims} (${r.counts.sliceClaims} slices + ${r.counts.joinClaims} joins) ${rate(r.claims)}/s, ` +
        `heartbeats ${r.heartbeats} ${rate(r.heartbeats)}/s, together ${rate(r.claims + r.heartbeats)}/s; ` +
        `load ${r.load.toFixed(2)} before`,
    );
    console.log(
      `     slices taken again after a lease ran out: ${r.retaken}; claims by the tables' counters ${r.claimsFromTables}; ` +
        `slices per worker: ${r.owners.map(([o, n]) => `${o.replace(/^worker@[^:]*:/, "pid ")} ${n}`).join(", ")}; ` +
        `variants done ${r.variantsDone}/${r.slices}, runs not DONE ${r.notDone}; figures ${r.digest.slice(0, 16)}`,
    );
    console.log(
      `     CPU: ${r.busyCores.toFixed(2)} of ${cores} cores busy over the ${r.wallS.toFixed(2)} s ` +
        `(the workers ${(r.workerCpuS / r.wallS).toFixed(2)} cores, the rest PostgreSQL, the API and the machine's ` +
        `other work; ${r.busyBefore.toFixed(2)} cores were busy in the 3 s before the workers started); claims and heartbeats per busy core-second ${((r.claims + r.heartbeats) / (r.busyCores * r.wallS)).toFixed(1)}`,
    );
    for (const c of r.costliest)
      console.log(
        `     PostgreSQL: ${c.totalS.toFixed(2)} s in ${c.calls} × ${c.meanMs.toFixed(2)} ms of "${c.query}…"`,
      );
  }

  let failed = false;
  for (const r of results) {
    if (r.notDone) {
      console.error(`cloud-scaling: with ${r.workers} workers ${r.notDone} runs did not end DONE`);
      failed = true;
    }
    if (r.digest !== results[0].digest) {
      console.error(
        `cloud-scaling: the figures with ${r.workers} workers differ from those with ${results[0].workers}`,
      );
      failed = true;
    }
  }
  if (!failed) console.log(`  the burst's figures are identical in every round (${results[0].digest.slice(0, 16)})`);
  if (results.length > 1) {
    const a = results[0];
    const b = results.at(-1);
    const perS = (r) => (r.claims + r.heartbeats) / r.windowS;
    const ratio = perS(b) / perS(a);
    console.log(
      `  ${b.workers} workers against ${a.workers}: claims and heartbeats ${ratio.toFixed(2)}× per second, ` +
        `runs per minute ${(b.runsPerMinute / a.runsPerMinute).toFixed(2)}× (goal: 3×, ` +
        `${ratio >= 3 ? "met" : "not met"})` +
        (b.workers > cores ? `; ${b.workers} workers share ${cores} cores with PostgreSQL and the API` : ""),
    );
  }
  if (failed) process.exitCode = 1;
}

const guard = setTimeout(
  () => {
    console.error("cloud-scaling: gave up after the time limit");
    stopEverythingNow();
    process.exit(2);
  },
  STORE_START_MS + rounds.length * (ROUND_MS + 3 * START_MS),
);
guard.unref();
main()
  .catch((e) => {
    console.error(`cloud-scaling: ${e.stack ?? e}`);
    process.exitCode = 1;
  })
  .finally(() => {
    agent.destroy();
    stopEverythingNow();
  });
