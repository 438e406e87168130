// The tree of views, outermost first.
import { QueryClientProvider, type QueryClient } from "@tanstack/react-query";
import { Tooltip } from "radix-ui";
import { ThemeProvider } from "../chrome/theme/ThemeProvider";
import type { ApiClient } from "./api/client";
import { ErrorBoundary } from "./ErrorBoundary";
import { AuthGateProvider } from "./session/AuthGate";
import { Gate } from "./session/Gate";

export function App({ client, queryClient }: { client: ApiClient; queryClient: QueryClient }) {
  return (
    <ErrorBoundary>
      <QueryClientProvider client={queryClient}>
        <ThemeProvider>
          <Tooltip.Provider delayDuration={300}>
            <AuthGateProvider>
              <Gate client={client} />
            </AuthGateProvider>
          </Tooltip.Provider>
        </ThemeProvider>
      </QueryClientProvider>
    </ErrorBoundary>
  );
}
