// Support tickets against the real shell (browser host) and the local cloud: a ticket filed with two
// attachments chosen in the page's own file chooser, a staff reply made with `tessaray-cloud support
// reply`, the unread dot and the reply on the page after their polls, an answer, and closing.
// Screenshots land in .e2e-tmp/support/.
import { execFileSync } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import { join, resolve } from "node:path";
import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { cloudBin } from "./support/cloud";
import { PROCESS_MS } from "./support/deadline";
import { startSignedInSession, type SignedInSession } from "./support/session";

const repo = resolve(import.meta.dirname, "..");
const work = join(repo, ".e2e-tmp", "support");
// The unread count is polled every 60 s and the ticket list every 30 s, each with up to 10 % more.
const UNREAD_POLL_MS = 75_000;
const LIST_POLL_MS = 40_000;

let session: SignedInSession | undefined;
let page: Page;
const screenshot = join(work, "screen.png");
const log = join(work, "generate.log");
const staffFile = join(work, "fix-steps.txt");
const subject = "Generate stops at 40 %";

/** Runs a `tessaray-cloud support …` command on the session's data directory; its standard output. */
function supportCli(...args: string[]): string {
  return execFileSync(cloudBin(), ["support", ...args, "--data", join(session!.work, "cloud")], {
    encoding: "utf8",
    timeout: PROCESS_MS,
  });
}

beforeAll(async () => {
  mkdirSync(work, { recursive: true });
  writeFileSync(screenshot, Buffer.alloc(2000, 7));
  writeFileSync(log, "run r1: plot 2 failed\n".repeat(100));
  writeFileSync(staffFile, "1. Open the parameters\n2. Lower the row spacing\n");
  session = await startSignedInSession();
  page = session.page;
});

afterAll(async () => {
  await session?.stop();
});

const nav = () => page.getByRole("navigation", { name: "Home" });
const messages = () => page.getByRole("list", { name: "Messages" }).getByRole("listitem");

describe("support tickets through the shell and the local cloud", () => {
  it("files a ticket with two attachments from the page's file chooser", async () => {
    await nav().getByRole("button", { name: "Support" }).click();
    await page.getByRole("heading", { name: "Support", level: 1 }).waitFor();
    await page.getByText("No tickets yet").waitFor();
    expect(await nav().getByLabel("Unread").count()).toBe(0);

    await page.getByLabel("Subject").fill(subject);
    await page.getByLabel("Category").selectOption({ label: "Something's broken" });
    await page.getByText("Crashes, error messages, unexpected behavior").waitFor();
    await page.getByLabel("Description").fill("Generate stops at 40 % on plot 2.\nThe log is attached.");
    const chooser = page.waitForEvent("filechooser");
    await page.getByRole("button", { name: "Add attachments" }).click();
    await (await chooser).setFiles([screenshot, log]);
    await page.getByRole("button", { name: "Remove screen.png" }).waitFor();
    await page.getByRole("button", { name: "Remove generate.log" }).waitFor();
    await page.screenshot({ path: join(work, "form.png") });

    await page.getByRole("button", { name: "Send ticket" }).click();
    await page.getByRole("button", { name: "All tickets" }).waitFor();
    await page.getByRole("heading", { name: subject }).waitFor();
    const box = page.getByRole("group", { name: "Attachments" }).getByRole("listitem");
    expect(await box.allTextContents()).toEqual(["screen.png2 KB", "generate.log2 KB"]);
    expect(await page.getByText("Open", { exact: true }).count()).toBe(1);
  });

  it("shows the staff reply made with the command line, and the unread dot after its poll", async () => {
    const open = supportCli("list").trim().split("\n");
    expect(open).toHaveLength(1);
    const [ticketId, status, , , category, listedSubject] = open[0].split("\t");
    expect([status, category, listedSubject]).toEqual(["open", "bug", subject]);
    const replied = supportCli(
      "reply",
      "--ticket",
      ticketId,
      "--name",
      "Grace at Tessaray",
      "--body",
      "Lower the <b>row spacing</b>.\nSteps attached.",
      "--attach",
      staffFile,
    );
    expect(replied.trim()).toBe(`replied to ticket ${ticketId} (awaiting_user)`);

    await page.getByRole("button", { name: "All tickets" }).click();
    const row = page.getByRole("button", { name: new RegExp(subject) });
    await row.getByText("Awaiting your reply").waitFor({ timeout: LIST_POLL_MS });
    await nav().getByLabel("Unread").waitFor({ timeout: UNREAD_POLL_MS });
    await page.screenshot({ path: join(work, "unread.png") });

    await row.click();
    await page.getByRole("heading", { name: subject }).waitFor();
    await messages().nth(1).waitFor();
    const staff = messages().nth(1);
    expect(await staff.getAttribute("class")).toContain("sup-msg--admin");
    expect(await staff.textContent()).toContain("Grace at Tessaray");
    // Shown as text: the tags are visible and nothing was made of them.
    expect(await staff.locator(".sup-msg__body").textContent()).toBe("Lower the <b>row spacing</b>.\nSteps attached.");
    expect(await staff.locator("b").count()).toBe(0);
    const box = page.getByRole("group", { name: "Attachments" }).getByRole("listitem");
    expect(await box.count()).toBe(3);
    expect(await box.nth(2).textContent()).toMatch(/^fix-steps\.txt\d+ B$/);
    await page.screenshot({ path: join(work, "conversation.png"), fullPage: true });
  });

  it("answers and closes the ticket", async () => {
    const text = page.getByPlaceholder("Add a follow-up message…");
    await text.fill("  That did it, thank you.  ");
    await page.getByRole("button", { name: "Send reply" }).click();
    await messages().nth(2).waitFor();
    expect(await messages().nth(2).locator(".sup-msg__body").textContent()).toBe("That did it, thank you.");
    expect(await text.inputValue()).toBe("");
    await page.getByText("Awaiting our reply").waitFor();

    await page.getByRole("button", { name: "Close ticket" }).click();
    await page.getByText(/^Closed by you on .+\. Need more help\? File a new ticket above\.$/).waitFor();
    expect(await page.getByPlaceholder("Add a follow-up message…").count()).toBe(0);
    await page.getByText("Resolved", { exact: true }).waitFor();
    // Resolved tickets are no longer listed for the staff.
    expect(supportCli("list").trim()).toBe("");
    await page.screenshot({ path: join(work, "closed.png"), fullPage: true });
  });
});
