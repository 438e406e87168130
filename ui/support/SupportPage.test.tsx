import { act, cleanup, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { json } from "../core/api/testing";
import "../core/testing/setupWire";
import { messageTime } from "./format";
import { SupportPage } from "./SupportPage";
import { message, newFakeCloud, renderOverCloud, ticket, type FakeCloud } from "./testing";

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

function show(cloud: FakeCloud) {
  return renderOverCloud(cloud, <SupportPage />);
}

const sendButton = () => screen.getByRole("button", { name: /^(Send ticket|Sending…)$/ });
const file = (name: string, text: string, type = "") => new File([text], name, { type });

function fillValidTicket() {
  fireEvent.change(screen.getByLabelText("Subject"), { target: { value: "Export is empty" } });
  fireEvent.change(screen.getByLabelText("Description"), { target: { value: "The DXF has no tables in it." } });
}

function choose(files: File[]) {
  fireEvent.change(screen.getByLabelText("Choose attachments"), { target: { files } });
}

describe("new-ticket form", () => {
  it("counts the subject, takes at most 80 characters, and shows each rule's text when its field loses focus", async () => {
    show(newFakeCloud());
    await screen.findByText("No tickets yet");
    const subject = screen.getByPlaceholderText("Short summary");
    expect(subject.getAttribute("maxlength")).toBe("80");
    expect(screen.getByTestId("subject-count").textContent).toBe("0/80");

    fireEvent.blur(subject);
    expect(await screen.findByText("Add a short subject")).toBeTruthy();

    fireEvent.change(subject, { target: { value: "x".repeat(80) } });
    expect(screen.getByTestId("subject-count").textContent).toBe("80/80");
    await waitFor(() => expect(screen.queryByText("Add a short subject")).toBeNull());

    const description = screen.getByPlaceholderText(
      "What happened? Steps to reproduce, what you expected, what you got.",
    );
    fireEvent.change(description, { target: { value: "123456789" } });
    expect(screen.queryByText("Tell us a bit more (at least 10 characters)")).toBeNull();
    fireEvent.blur(description);
    expect(await screen.findByText("Tell us a bit more (at least 10 characters)")).toBeTruthy();
    expect((sendButton() as HTMLButtonElement).disabled).toBe(true);

    fireEvent.change(description, { target: { value: "1234567890" } });
    await waitFor(() => expect((sendButton() as HTMLButtonElement).disabled).toBe(false));
    await waitFor(() => expect(screen.queryByText("Tell us a bit more (at least 10 characters)")).toBeNull());
  });

  it("starts on How do I… and shows the chosen category's hint; the project choice starts on none", async () => {
    show(newFakeCloud());
    const category = screen.getByLabelText("Category") as HTMLSelectElement;
    expect(category.value).toBe("how_to");
    screen.getByText("Question about using a feature");
    fireEvent.change(category, { target: { value: "billing" } });
    screen.getByText("Plans, invoices, seats and signing in");
    expect(
      Array.from(category.options)
        .filter((o) => !o.disabled)
        .map((o) => o.text),
    ).toEqual([
      "Something's broken",
      "How do I…",
      "I have a suggestion",
      "Billing & account",
      "My results don't look right",
    ]);
    const project = screen.getByLabelText(/^Related project/) as HTMLSelectElement;
    await waitFor(() => expect(project.options[0].text).toBe("None — general question"));
  });

  it("lists chosen and dropped files, the same file twice, each with its own remove button", async () => {
    show(newFakeCloud());
    const shot = file("screen.png", "png", "image/png");
    choose([shot, shot]);
    const zone = screen.getByRole("button", { name: "Add attachments" });
    fireEvent.dragEnter(zone, { dataTransfer: { types: ["Files"], files: [] } });
    expect(zone.getAttribute("data-over")).toBe("true");
    fireEvent.drop(zone, { dataTransfer: { types: ["Files"], files: [file("site.kmz", "kmz")] } });
    expect(zone.getAttribute("data-over")).toBe("false");
    expect(screen.getAllByRole("button", { name: /^Remove / }).map((b) => b.getAttribute("aria-label"))).toEqual([
      "Remove screen.png",
      "Remove screen.png",
      "Remove site.kmz",
    ]);
    fireEvent.click(screen.getAllByRole("button", { name: "Remove screen.png" })[0]);
    expect(screen.getAllByRole("button", { name: /^Remove / })).toHaveLength(2);
  });

  it("uploads three files in order, one address and one PUT each, before one create that lists their ids", async () => {
    const cloud = newFakeCloud();
    show(cloud);
    await screen.findByText("No tickets yet");
    fillValidTicket();
    choose([
      file("a.png", "aa", "image/png"),
      file("b.log", "bbbb"),
      file("c.kmz", "c", "application/vnd.google-earth.kmz"),
    ]);
    await waitFor(() => expect((sendButton() as HTMLButtonElement).disabled).toBe(false));
    fireEvent.click(sendButton());

    await screen.findByRole("button", { name: "All tickets" });
    expect(cloud.sent.map((r) => `${r.method} ${new URL(r.url).pathname}`)).toEqual([
      "POST /v2/support/attachments/upload-url",
      "PUT /store/a1",
      "POST /v2/support/attachments/upload-url",
      "PUT /store/a2",
      "POST /v2/support/attachments/upload-url",
      "PUT /store/a3",
      "POST /v2/support/tickets",
    ]);
    expect(cloud.sent[0].body).toEqual({ filename: "a.png", sizeBytes: 2, contentType: "image/png" });
    expect(cloud.sent[2].body).toEqual({ filename: "b.log", sizeBytes: 4, contentType: "application/octet-stream" });
    expect(cloud.sent[3].headers.get("Content-Type")).toBe("application/octet-stream");
    expect(cloud.sent[3].headers.get("Content-Length")).toBe("4");
    expect(cloud.sent[6].body).toEqual({
      subject: "Export is empty",
      category: "how_to",
      body: "The DXF has no tables in it.",
      projectId: null,
      attachmentIds: ["a1", "a2", "a3"],
      diagnostics: { appVersion: expect.stringMatching(/^v0\.3\.4 \([0-9a-f]{7}\)$/), os: expect.any(String) },
    });

    // The new ticket's conversation; back on the list, the form is empty again.
    screen.getByRole("heading", { name: "Export is empty" });
    fireEvent.click(screen.getByRole("button", { name: "All tickets" }));
    expect(((await screen.findByLabelText("Subject")) as HTMLInputElement).value).toBe("");
    expect(screen.queryAllByRole("button", { name: /^Remove / })).toHaveLength(0);
    screen.getByRole("button", { name: /Export is empty/ });
  });

  it("keeps everything after a refused upload, and the next attempt uploads every file again", async () => {
    const cloud = newFakeCloud();
    let refuse = true;
    cloud.intercept = (req) =>
      refuse && req.url.endsWith("/store/a2") ? new Response(null, { status: 403 }) : undefined;
    show(cloud);
    await screen.findByText("No tickets yet");
    fillValidTicket();
    choose([file("one.txt", "1"), file("two.txt", "2")]);
    fireEvent.click(sendButton());

    expect((await screen.findByRole("alert")).textContent).toBe("S3 PUT failed: HTTP 403");
    expect(cloud.sent.filter((r) => r.url.endsWith("/v2/support/tickets"))).toHaveLength(0);
    expect((screen.getByLabelText("Subject") as HTMLInputElement).value).toBe("Export is empty");
    expect(screen.getAllByRole("button", { name: /^Remove / })).toHaveLength(2);
    expect(sendButton().textContent).toBe("Send ticket");

    refuse = false;
    cloud.sent.length = 0;
    fireEvent.click(sendButton());
    await screen.findByRole("button", { name: "All tickets" });
    const create = cloud.sent.at(-1)!;
    expect(cloud.sent.filter((r) => r.url.endsWith("/upload-url"))).toHaveLength(2);
    expect((create.body as { attachmentIds: string[] }).attachmentIds).toEqual(["a3", "a4"]);
  });

  it("shows the service's refusal of a file too large and sends none of it", async () => {
    const cloud = newFakeCloud();
    const tooLarge = "Attachments are limited to 50 MB; this file has 200.0 MB";
    cloud.intercept = (req) =>
      req.url.endsWith("/upload-url")
        ? json({ success: false, error: { code: "VALIDATION_ERROR", message: tooLarge } }, 400)
        : undefined;
    show(cloud);
    await screen.findByText("No tickets yet");
    fillValidTicket();
    choose([file("capture.mp4", "video")]);
    fireEvent.click(sendButton());

    expect((await screen.findByRole("alert")).textContent).toBe(tooLarge);
    expect(cloud.sent.map((r) => `${r.method} ${new URL(r.url).pathname}`)).toEqual([
      "POST /v2/support/attachments/upload-url",
    ]);
    expect(screen.getAllByRole("button", { name: /^Remove / })).toHaveLength(1);
  });

  it("shows the create's failure beside the button and reads Sending… meanwhile", async () => {
    const cloud = newFakeCloud();
    let release!: () => void;
    const held = new Promise<void>((r) => (release = r));
    // The create is held until the button has been seen reading "Sending…", then refused.
    cloud.intercept = (req) =>
      req.url.endsWith("/v2/support/tickets") && req.method === "POST"
        ? held.then(() =>
            json(
              { success: false, error: { code: "VALIDATION_ERROR", message: "subject must be 1-80 characters" } },
              422,
            ),
          )
        : undefined;
    show(cloud);
    await screen.findByText("No tickets yet");
    fillValidTicket();
    fireEvent.click(sendButton());
    await waitFor(() => expect(sendButton().textContent).toBe("Sending…"));
    expect((sendButton() as HTMLButtonElement).disabled).toBe(true);
    release();
    expect((await screen.findByRole("alert")).textContent).toBe("subject must be 1-80 characters");
  });
});

describe("ticket list", () => {
  it("shows badges, categories, ages and message counts above 1, and the total", async () => {
    vi.useFakeTimers({ now: Date.parse("2026-03-02T12:05:00Z"), toFake: ["Date"] });
    show(
      newFakeCloud({
        tickets: [
          ticket({
            id: "t1",
            subject: "One message",
            status: "awaiting_user",
            messageCount: 1,
            lastActivityAt: "2026-03-02T10:05:00Z",
          }),
          ticket({
            id: "t2",
            subject: "Two messages",
            status: "resolved",
            category: "results",
            messageCount: 2,
            lastActivityAt: "2026-03-02T12:04:30Z",
          }),
        ],
      }),
    );
    const list = await screen.findByRole("list", { name: "Your tickets" });
    screen.getByText("2 total");
    const rows = within(list).getAllByRole("button");
    expect(rows.map((r) => r.textContent)).toEqual([
      "Awaiting your replyOne messageSomething's broken · 2h ago",
      "ResolvedTwo messagesMy results don't look right · just now · 2 messages",
    ]);
  });

  it("shows a failed list as its message, the form still usable", async () => {
    show(newFakeCloud({ listFailure: "database locked" }));
    await screen.findByText("Couldn't load tickets: database locked");
    screen.getByLabelText("Subject");
  });
});

describe("conversation", () => {
  const staffReply = message({
    id: "m2",
    author: "admin",
    authorName: "Tessaray support",
    postedAt: "2026-03-02T11:00:00Z",
    body: "<b>bold</b> <img src=x onerror=alert(1)>\nsecond line",
    attachments: [
      {
        id: "x2",
        filename: "fix.pdf",
        sizeBytes: 1572864,
        contentType: "application/pdf",
        downloadUrl: "http://cloud/store/x2",
      },
    ],
  });
  const first = message({
    attachments: [
      {
        id: "x1",
        filename: "<i>log</i>.txt",
        sizeBytes: 1023,
        contentType: "text/plain",
        downloadUrl: "http://cloud/store/x1",
      },
    ],
  });

  async function open(t: Parameters<typeof ticket>[0]) {
    const cloud = newFakeCloud({ tickets: [ticket(t)] });
    show(cloud);
    fireEvent.click(await screen.findByRole("button", { name: new RegExp(ticket(t).subject) }));
    await screen.findByRole("button", { name: "All tickets" });
    return cloud;
  }

  it("renders every text as text, aligns the two sides, and lists the attachments with their sizes", async () => {
    await open({
      subject: "<script>x</script>",
      messages: [first, staffReply],
      messageCount: 2,
      projectLink: { projectId: "p1", projectName: "Plant A" },
    });
    screen.getByRole("heading", { name: "<script>x</script>" });
    screen.getByText(`Something's broken · Project: Plant A · Filed ${messageTime(first.postedAt)}`);
    const items = within(screen.getByRole("list", { name: "Messages" })).getAllByRole("listitem");
    expect(items.map((i) => i.className)).toEqual(["sup-msg sup-msg--user", "sup-msg sup-msg--admin"]);
    expect(items[1].querySelector(".sup-msg__body")!.textContent).toBe(staffReply.body);
    expect(document.querySelector(".sup-page b, .sup-page img, .sup-page script, .sup-page i")).toBeNull();
    const box = screen.getByRole("group", { name: "Attachments" });
    expect(
      within(box)
        .getAllByRole("listitem")
        .map((i) => i.textContent),
    ).toEqual(["<i>log</i>.txt1023 B", "fix.pdf1.5 MB"]);
    expect(within(box).queryByRole("link")).toBeNull();
  });

  it.each([
    ["admin" as const, "us"],
    ["user" as const, "you"],
    [null, "you"],
  ])("a ticket closed by %s reads Closed by %s, without a reply box", async (closedBy, who) => {
    await open({ status: "resolved", closedBy, closedAt: "2026-03-03T08:00:00Z" });
    screen.getByText(
      `Closed by ${who} on ${messageTime("2026-03-03T08:00:00Z")}. Need more help? File a new ticket above.`,
    );
    expect(screen.queryByLabelText("Reply")).toBeNull();
  });

  it("sends nothing for a reply of spaces, sends the trimmed text with its files, and closes", async () => {
    const cloud = await open({});
    const text = screen.getByPlaceholderText("Add a follow-up message…");
    const send = () => screen.getByRole("button", { name: /^(Send reply|Sending…)$/ }) as HTMLButtonElement;
    fireEvent.change(text, { target: { value: "   " } });
    expect(send().disabled).toBe(true);
    fireEvent.click(send());
    expect(cloud.sent).toEqual([]);

    fireEvent.change(screen.getByLabelText("Choose reply attachments"), {
      target: { files: [file("more.log", "xyz")] },
    });
    screen.getByRole("button", { name: "Remove more.log" });
    fireEvent.change(text, { target: { value: "  Here is the log.\n " } });
    fireEvent.click(send());
    await waitFor(() => expect((text as HTMLTextAreaElement).value).toBe(""));
    expect(cloud.sent.map((r) => `${r.method} ${new URL(r.url).pathname}`)).toEqual([
      "POST /v2/support/attachments/upload-url",
      "PUT /store/a1",
      "POST /v2/support/tickets/t1/messages",
    ]);
    expect(cloud.sent[2].body).toEqual({ body: "Here is the log.", attachmentIds: ["a1"] });
    expect(screen.queryByRole("button", { name: "Remove more.log" })).toBeNull();
    await screen.findByText("Here is the log.");

    fireEvent.click(screen.getByRole("button", { name: "Close ticket" }));
    await screen.findByText(/^Closed by you on /);
    screen.getByText("Resolved");
  });

  it("keeps the text and files of a failed reply and shows its message; buttons are disabled while it runs", async () => {
    const cloud = await open({});
    let release!: () => void;
    const held = new Promise<void>((r) => (release = r));
    cloud.intercept = (req) =>
      req.url.endsWith("/messages")
        ? held.then(() => json({ success: false, error: { code: "NOT_FOUND", message: "Ticket not found" } }, 404))
        : undefined;
    const text = screen.getByPlaceholderText("Add a follow-up message…") as HTMLTextAreaElement;
    fireEvent.change(text, { target: { value: "Still broken" } });
    fireEvent.click(screen.getByRole("button", { name: "Send reply" }));
    await screen.findByRole("button", { name: "Sending…" });
    for (const name of ["Attach", "Close ticket", "Sending…"]) {
      expect((screen.getByRole("button", { name }) as HTMLButtonElement).disabled).toBe(true);
    }
    expect(text.disabled).toBe(true);
    await act(async () => release());
    expect((await screen.findByRole("alert")).textContent).toBe("Ticket not found");
    expect(text.value).toBe("Still broken");
  });
});
