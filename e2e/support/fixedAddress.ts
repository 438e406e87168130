// The cloud address the shell and the page are built for (settings/tessaray.json, cloud.listen).
// Only the suites that drive the built program against a local cloud listen there, one at a time
// (the suites run one file after another); every other suite takes a free port. A suite that finds
// the address taken (by a cloud of `make run`, or by another run of the suites on the same machine)
// waits for it, then fails saying what is wrong.
import { readFileSync } from "node:fs";
import { connect } from "node:net";
import { join, resolve } from "node:path";

const repo = resolve(import.meta.dirname, "../..");
const settings = JSON.parse(readFileSync(join(repo, "settings/tessaray.json"), "utf8"));

/** How long a suite waits for the address: about as long as another suite holds it. */
export const FIXED_ADDRESS_MS = 90_000;

/** "127.0.0.1:8787" unless the settings say otherwise. */
export const builtCloudListen: string = settings.cloud.listen;

/**
 * Whether nothing listens on host:port now: a connection is refused. (A trial bind would also
 * count the connections a stopped cloud left in TIME_WAIT, which do not keep a new one out.)
 */
function isFree(host: string, port: number): Promise<boolean> {
  return new Promise((done) => {
    const probe = connect({ host, port });
    probe.setTimeout(1000, () => probe.destroy());
    probe.once("connect", () => {
      probe.destroy();
      done(false);
    });
    probe.once("error", (error: NodeJS.ErrnoException) => done(error.code === "ECONNREFUSED"));
    probe.once("close", () => done(false));
  });
}

/** Resolves once host:port ("127.0.0.1:8787") can be listened on; fails after `ms`. */
export async function waitForFreeAddress(listen: string, ms = FIXED_ADDRESS_MS): Promise<void> {
  const colon = listen.lastIndexOf(":");
  const host = listen.slice(0, colon);
  const port = Number(listen.slice(colon + 1));
  if (port === 0) return;
  const deadline = Date.now() + ms;
  while (!(await isFree(host, port))) {
    if (Date.now() >= deadline)
      throw new Error(`${listen} is still taken after ${Math.round(ms / 1000)} s: the suites that drive the built program ` +
        "need it for their local cloud (settings/tessaray.json, cloud.listen). Stop whatever listens there " +
        "(a cloud started by `make run`, or another run of the suites) and run them again.");
    await new Promise((r) => setTimeout(r, 250));
  }
}
