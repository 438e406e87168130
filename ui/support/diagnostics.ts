// What a new ticket tells the support staff about the program that sent it.
import type { BuildInfo } from "../chrome/about/buildInfo";
import type { SupportDiagnostics } from "../core/schemas/support";

export function supportDiagnostics(build: Pick<BuildInfo, "version" | "sha" | "platform">): SupportDiagnostics {
  return { appVersion: `v${build.version} (${build.sha})`, os: build.platform };
}
