// The tree of views, outermost first.
import { QueryClientProvider, type QueryClient } from "@tanstack/react-query";
import { ThemeProvider } from "../chrome/theme/ThemeProvider";
import type { ApiClient } from "../core/api/client";
import { ErrorBoundary } from "../core/ErrorBoundary";
import { AuthGateProvider } from "./session/AuthGate";
import { Gate } from "./session/Gate";

export function App({ client, queryClient }: { client: ApiClient; queryClient: QueryClient }) {
  return (
    <ErrorBoundary>
      <QueryClientProvider client={queryClient}>
        <ThemeProvider>
          {/* The tooltip provider (300 ms delay) wraps the signed-in workspace, the only screen with
              tooltips, so that the sign-in screen's script does not carry it. */}
          <AuthGateProvider>
            <Gate client={client} />
          </AuthGateProvider>
        </ThemeProvider>
      </QueryClientProvider>
    </ErrorBoundary>
  );
}
