// Support records, a fake cloud that keeps tickets in memory, and the page rendered over it, for tests.
import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { render } from "@testing-library/react";
import type { ReactNode } from "react";
import { createApiClient } from "../core/api/client";
import { json, ok } from "../core/api/testing";
import type { SupportMessage, SupportTicket } from "../core/schemas/support";
import { UserContextProvider } from "../core/session/UserContext";

export function message(over: Partial<SupportMessage> = {}): SupportMessage {
  return {
    id: "m1",
    author: "user",
    authorName: "Asha Rao",
    postedAt: "2026-03-02T10:05:00Z",
    body: "The layout stops at 40 %.",
    attachments: [],
    ...over,
  };
}

export function ticket(over: Partial<SupportTicket> = {}): SupportTicket {
  return {
    id: "t1",
    subject: "Layout stops early",
    category: "bug",
    status: "open",
    lastActivityAt: "2026-03-02T10:05:00Z",
    messageCount: 1,
    hasUnreadAdminReply: false,
    projectLink: null,
    messages: [message()],
    closedAt: null,
    closedBy: null,
    ...over,
  };
}

export interface SentRequest {
  method: string;
  url: string;
  body?: unknown;
  headers: Headers;
}

export interface FakeCloud {
  tickets: SupportTicket[];
  unread: number;
  /** Every request but the reads (GET), in order; JSON bodies parsed. */
  sent: SentRequest[];
  /** Answers a request before the fake cloud does, e.g. to refuse it; undefined lets it through. */
  intercept?: (req: SentRequest) => Response | Promise<Response> | undefined;
  /** Fails the ticket list with this message. */
  listFailure?: string;
}

function fail(status: number, code: string, message: string): Response {
  return json({ success: false, error: { code, message } }, status);
}

function summary(t: SupportTicket) {
  const { projectLink: _p, messages: _m, closedAt: _a, closedBy: _b, ...rest } = t;
  return rest;
}

/** A fetch that answers the support operations and the object store's PUTs from `cloud`. */
export function fakeCloudFetch(cloud: FakeCloud) {
  let attachmentCount = 0;
  let ticketCount = 0;
  return async (input: string | URL | Request, init: RequestInit = {}) => {
    const url = String(input);
    const method = init.method ?? "GET";
    const headers = new Headers(init.headers);
    let body: unknown = init.body;
    if (typeof body === "string") body = JSON.parse(body);
    const req = { method, url, body, headers };
    if (method !== "GET") cloud.sent.push(req);
    const intercepted = cloud.intercept?.(req);
    if (intercepted) return intercepted;
    const path = new URL(url).pathname;
    if (method === "PUT" && path.startsWith("/store/")) return new Response(null, { status: 200 });
    if (path === "/v2/projects") return ok([]);
    if (path === "/v2/support/unread-count") return ok({ count: cloud.unread });
    if (path === "/v2/support/attachments/upload-url") {
      attachmentCount += 1;
      return ok({
        attachmentId: `a${attachmentCount}`,
        uploadUrl: `http://cloud/store/a${attachmentCount}`,
        expiresAt: "2026-03-02T11:00:00Z",
      });
    }
    if (path === "/v2/support/tickets" && method === "GET") {
      if (cloud.listFailure) return fail(500, "INTERNAL", cloud.listFailure);
      return ok({ tickets: cloud.tickets.map(summary) });
    }
    if (path === "/v2/support/tickets" && method === "POST") {
      ticketCount += 1;
      const b = body as { subject: string; category: SupportTicket["category"]; body: string };
      const created = ticket({
        id: `new${ticketCount}`,
        subject: b.subject,
        category: b.category,
        messages: [message({ body: b.body })],
      });
      cloud.tickets.unshift(created);
      return json({ success: true, data: { ticket: created } }, 201);
    }
    const match = /^\/v2\/support\/tickets\/([^/]+)(\/messages|\/close)?$/.exec(path);
    const found = match && cloud.tickets.find((t) => t.id === decodeURIComponent(match[1]));
    if (!found) return fail(404, "NOT_FOUND", `not found: ${path}`);
    if (match[2] === "/messages") {
      const reply = message({ id: `m${found.messages.length + 1}`, body: (body as { body: string }).body });
      found.messages.push(reply);
      found.messageCount = found.messages.length;
      found.status = "awaiting_us";
      return json({ success: true, data: { message: reply, ticket: found } }, 201);
    }
    if (match[2] === "/close") {
      Object.assign(found, { status: "resolved", closedBy: "user", closedAt: "2026-03-03T09:00:00Z" });
      return ok({ ticket: found });
    }
    return ok({ ticket: found });
  };
}

export function newFakeCloud(over: Partial<FakeCloud> = {}): FakeCloud {
  return { tickets: [], unread: 0, sent: [], ...over };
}

/** Renders `ui` signed in over the fake cloud, with a fresh cache. */
export function renderOverCloud(cloud: FakeCloud, ui: ReactNode) {
  const fetchImpl = fakeCloudFetch(cloud);
  const client = createApiClient({ baseUrl: "http://cloud", fetchImpl, transferFetchImpl: fetchImpl });
  const queryClient = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  render(
    <QueryClientProvider client={queryClient}>
      <UserContextProvider accessToken="token" client={client} onSignOut={async () => {}}>
        {ui}
      </UserContextProvider>
    </QueryClientProvider>,
  );
  return { queryClient };
}
