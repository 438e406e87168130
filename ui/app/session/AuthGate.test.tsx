import { QueryClientProvider } from "@tanstack/react-query";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createApiClient } from "../../core/api/client";
import { createQueryClient } from "../../core/cache/queryClient";
import { deferred, installFakeBridge, removeFakeBridge, type Handler } from "../../core/testing/fakeBridge";
import { useNavigation } from "../../chrome/navigation";
import { ProjectTabsStore } from "../../workspace/projectTabsStore";
import { AuthGateProvider, useAuthGate } from "./AuthGate";
import { Gate } from "./Gate";
import { emitExpiry } from "../../core/session/tokenEvents";
import { useUserContext } from "../../core/session/UserContext";

const jwt = (claims: object) => `h.${btoa(JSON.stringify(claims)).replace(/=+$/, "")}.s`;
const noCreds = () => ({ access_token: null, refresh_token: null, access_token_expires_at: null });
const creds = (token: string) => ({
  access_token: token,
  refresh_token: "r",
  access_token_expires_at: "2030-01-01T00:00:00Z",
});

function mount(handlers: Record<string, Handler>) {
  const bridge = installFakeBridge({ clear_credentials: () => null, ...handlers });
  const queryClient = createQueryClient();
  const client = createApiClient({ baseUrl: "http://x", fetchImpl: () => Promise.reject(new Error("no network")) });
  render(
    <QueryClientProvider client={queryClient}>
      <AuthGateProvider>
        <Gate client={client} />
      </AuthGateProvider>
    </QueryClientProvider>,
  );
  return { bridge, queryClient };
}

const advance = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));
// The workspace is loaded on first use; let the import finish and React reveal it.
async function settle() {
  for (let i = 0; i < 5; i++) {
    await act(() => vi.dynamicImportSettled());
    await advance(400);
  }
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "Date"] });
  localStorage.clear();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  removeFakeBridge();
});

describe("boot", () => {
  it("keeps the splash for 1200 ms, then opens the workspace with a stored token", async () => {
    mount({ get_credentials: () => creds(jwt({ sub: "u1", name: "Ada Lovelace" })) });
    await advance(1199);
    expect(screen.getByText("Loading…")).toBeTruthy();
    await advance(1);
    await settle();
    expect(screen.getByRole("button", { name: "Account menu" }).textContent).toBe("AL");
  });

  it.each([
    ["no access token", { get_credentials: noCreds }],
    ["a failed read", { get_credentials: () => Promise.reject("read credentials file: denied") }],
  ])("shows the sign-in screen without an alert after %s", async (_name, handlers) => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    mount(handlers);
    await advance(1200);
    expect(screen.getByRole("button", { name: "Sign in" })).toBeTruthy();
    expect(screen.queryByRole("alert")).toBeNull();
    warn.mockRestore();
  });
});

describe("sign-in", () => {
  it("labels only the pressed button, disables both, and ignores presses while submitting", async () => {
    const flow = deferred<unknown>();
    const { bridge } = mount({ get_credentials: noCreds, start_signin_flow: () => flow.promise });
    await advance(1200);
    fireEvent.click(screen.getByRole("button", { name: "Create account" }));
    await advance(0);
    const signup = screen.getByRole("button", { name: "Opening sign-up…" }) as HTMLButtonElement;
    const signin = screen.getByRole("button", { name: "Sign in" }) as HTMLButtonElement;
    expect(signup.disabled && signin.disabled).toBe(true);
    fireEvent.keyDown(window, { key: "Enter" });
    expect(bridge.callCount("start_signin_flow")).toBe(1);
    flow.reject("sign-in: the browser closed the page");
    await advance(0);
    expect(screen.getByRole("alert").textContent).toBe("sign-in: the browser closed the page");
    expect((screen.getByRole("button", { name: "Create account" }) as HTMLButtonElement).disabled).toBe(false);
  });

  it("Enter signs in as Sign in, and a success opens the workspace", async () => {
    const flow = deferred<unknown>();
    mount({ get_credentials: noCreds, start_signin_flow: () => flow.promise });
    await advance(1200);
    fireEvent.keyDown(window, { key: "Enter" });
    await advance(0);
    expect(screen.getByRole("button", { name: "Opening sign-in…" })).toBeTruthy();
    flow.resolve(creds("opaque-token"));
    await settle();
    expect(screen.getByRole("button", { name: "Account menu" })).toBeTruthy();
  });
});

describe("end of a session", () => {
  it("expiry shows the message, empties tabs and cache, and keeps project keys", async () => {
    const { bridge, queryClient } = mount({ get_credentials: () => creds("t1") });
    await advance(1200);
    await settle();
    localStorage.setItem("tessaray.project.p1.selected-run-id", '"r1"');
    queryClient.setQueryData(["projects", "t1"], []);
    ProjectTabsStore.setState({ tabs: [{ id: "a", projectId: "p1", projectName: "Site" }], activeTabId: "a" });
    act(() => emitExpiry());
    expect(screen.getByRole("alert").textContent).toBe("Your session has expired. Please sign in again.");
    expect(ProjectTabsStore.getState().tabs).toEqual([]);
    expect(queryClient.getQueryCache().getAll()).toHaveLength(0);
    expect(localStorage.getItem("tessaray.project.p1.selected-run-id")).toBe('"r1"');
    expect(bridge.callCount("clear_credentials")).toBe(1);
  });

  it("sign-out from the Account page clears the credentials and removes project keys, with no alert", async () => {
    useNavigation.setState({ activeSection: "account" });
    const { bridge } = mount({
      get_credentials: () => creds(jwt({ sub: "u1", email: "ada@example.com" })),
      clear_credentials: () => Promise.reject("delete credentials file: busy"),
    });
    await advance(1200);
    await settle();
    expect(screen.getByText("ada@example.com")).toBeTruthy();
    expect(screen.getByText("—")).toBeTruthy();
    localStorage.setItem("tessaray.project.p1.layer-visibility", "{}");
    localStorage.setItem("tessaray-theme", "dark");
    fireEvent.click(screen.getByRole("button", { name: "Sign out" }));
    await advance(0);
    expect(screen.getByRole("button", { name: "Sign in" })).toBeTruthy();
    expect(bridge.callCount("clear_credentials")).toBe(1);
    expect(screen.queryByRole("alert")).toBeNull();
    expect(localStorage.getItem("tessaray.project.p1.layer-visibility")).toBeNull();
    expect(localStorage.getItem("tessaray-theme")).toBe("dark");
    useNavigation.setState({ activeSection: "projects" });
  });
});

describe("hooks outside their providers", () => {
  it.each([
    ["useAuthGate", () => useAuthGate(), "useAuthGate must be called inside <AuthGateProvider>"],
    ["useUserContext", () => useUserContext(), "useUserContext must be called inside <UserContextProvider>"],
  ])("%s throws", (_name, hook, message) => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    function Probe() {
      hook();
      return null;
    }
    expect(() => render(<Probe />)).toThrow(message);
    error.mockRestore();
  });
});

describe("renewed tokens", () => {
  it("a renewed token replaces the one in use, but never signs a signed-out user back in", async () => {
    const { bridge } = mount({ get_credentials: () => creds(jwt({ sub: "u", name: "Ada One" })) });
    await advance(1200);
    await settle();
    expect(screen.getByRole("button", { name: "Account menu" }).textContent).toBe("AO");
    const { announceToken } = await import("../../core/session/tokenEvents");
    act(() => announceToken(jwt({ sub: "u", name: "Bob Two" })));
    expect(screen.getByRole("button", { name: "Account menu" }).textContent).toBe("BT");
    act(() => emitExpiry());
    act(() => announceToken("t3"));
    expect(screen.getByRole("button", { name: "Sign in" })).toBeTruthy();
    expect(bridge.callCount("clear_credentials")).toBe(1);
  });

  it("a refresh that fails after sign-out shows no expiry message", async () => {
    useNavigation.setState({ activeSection: "account" });
    const { bridge } = mount({ get_credentials: () => creds("t1") });
    await advance(1200);
    await settle();
    fireEvent.click(screen.getByRole("button", { name: "Sign out" }));
    await advance(0);
    act(() => emitExpiry());
    expect(screen.getByRole("button", { name: "Sign in" })).toBeTruthy();
    expect(screen.queryByRole("alert")).toBeNull();
    expect(bridge.callCount("clear_credentials")).toBe(1);
  });
});
