// Support tickets against the real shell and the local cloud: a ticket filed with two attachments
// chosen in the page's own file chooser, in both engines (Chromium on the browser host and the real
// WebKitGTK window: the chooser and the form upload are where they differ); then, in Chromium, a
// staff reply made with `tessaray-cloud support reply`, the unread dot and the reply on the page
// after their polls (minutes of waiting that do not depend on the engine), an answer, and closing.
// Screenshots land in .e2e-tmp/support-ENGINE/.
import { execFileSync } from "node:child_process";
import { mkdirSync, readdirSync, readFileSync, statSync, writeFileSync } from "node:fs";
import { join, resolve } from "node:path";
import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { cloudBin } from "./support/cloud";
import { PROCESS_MS } from "./support/deadline";
import { type Engine, startSignedInUi, type UiSession } from "./support/engines";
import type { Ui } from "./support/ui";

const repo = resolve(import.meta.dirname, "..");
// The unread count is polled every 60 s and the ticket list every 30 s, each with up to 10 % more.
const UNREAD_POLL_MS = 75_000;
const LIST_POLL_MS = 40_000;
const subject = "Generate stops at 40 %";
const engines: Engine[] = ["chromium", "webkitgtk"];

describe.each(engines)("support tickets through the shell and the local cloud (%s)", (engine) => {
  const work = join(repo, ".e2e-tmp", `support-${engine}`);
  const screenshot = join(work, "screen.png");
  const log = join(work, "generate.log");
  const staffFile = join(work, "fix-steps.txt");
  let session: UiSession | undefined;
  let ui: Ui;
  let page: Page;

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
    session = await startSignedInUi(engine);
    ui = session.ui;
    if (session.page) page = session.page;
  });

  afterAll(async () => {
    await session?.stop();
  });

  const nav = () => ui.role("navigation", "Home");
  const messages = () => page.getByRole("list", { name: "Messages" }).getByRole("listitem");

  it("files a ticket with two attachments from the page's file chooser", async () => {
    await nav().role("button", "Support").click();
    await ui.role("heading", "Support", { exact: true }).waitFor();
    await ui.text("No tickets yet").waitFor();
    expect(await nav().label("Unread").count()).toBe(0);

    await ui.label("Subject").fill(subject);
    await ui.label("Category").selectOption("Something's broken");
    await ui.text("Crashes, error messages, unexpected behavior").waitFor();
    await ui.label("Description").fill("Generate stops at 40 % on plot 2.\nThe log is attached.");
    await ui.chooseFiles(ui.role("button", "Add attachments"), [screenshot, log]);
    await ui.role("button", "Remove screen.png").waitFor();
    await ui.role("button", "Remove generate.log").waitFor();
    await ui.screenshot(join(work, "form.png"));

    await ui.role("button", "Send ticket").click();
    await ui.role("button", "All tickets").waitFor();
    await ui.role("heading", subject).waitFor();
    await ui.text("Generate stops at 40 % on plot 2. The log is attached.").waitFor();
    const box = ui.role("group", "Attachments").role("listitem");
    expect(await box.texts()).toEqual(["screen.png2 KB", "generate.log2 KB"]);
    expect(await ui.text("Open", { exact: true }).count()).toBe(1);
    // What reached the cloud: one ticket, and both files byte for byte in its object store.
    expect(supportCli("list").trim().split("\n")).toHaveLength(1);
    const cloudData = join(session!.work, "cloud");
    const stored = readdirSync(cloudData, { recursive: true, encoding: "utf8" })
      .map((f) => join(cloudData, f))
      .filter((f) => statSync(f).isFile());
    for (const sent of [screenshot, log]) {
      const bytes = readFileSync(sent);
      expect(stored.filter((f) => statSync(f).size === bytes.length && readFileSync(f).equals(bytes))).toHaveLength(1);
    }
  });

  it.runIf(engine === "chromium")(
    "shows the staff reply made with the command line, and the unread dot after its poll",
    async () => {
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

      const nav = () => page.getByRole("navigation", { name: "Home" });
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
      expect(await staff.locator(".sup-msg__body").textContent()).toBe(
        "Lower the <b>row spacing</b>.\nSteps attached.",
      );
      expect(await staff.locator("b").count()).toBe(0);
      const box = page.getByRole("group", { name: "Attachments" }).getByRole("listitem");
      expect(await box.count()).toBe(3);
      expect(await box.nth(2).textContent()).toMatch(/^fix-steps\.txt\d+ B$/);
      await page.screenshot({ path: join(work, "conversation.png"), fullPage: true });
    },
  );

  it.runIf(engine === "chromium")("answers and closes the ticket", async () => {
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
