// Every record schema of the cloud API and the answer check, in one module that the client loads on
// its first request, so the schema library stays out of the first screen's script.
import { z } from "zod";
import { InverterFile, ModuleFile } from "../schemas/hardware";
import {
  CreatedRun,
  ParsedKmz,
  Project,
  ProjectDetail,
  ProjectSummary,
  RunDetail,
  SignedUpload,
} from "../schemas/projects";
import { SupportAttachmentUpload, SupportMessage, SupportTicket, SupportTicketSummary } from "../schemas/support";
import { WeatherCsv, WeatherCsvDownload } from "../schemas/weather";
import { ApiError } from "./errors";
import { successEnvelope } from "./envelope";

export { successEnvelope };

/** The checker's description of the mismatches, one "path: problem" per issue. */
export function describeIssues(error: z.ZodError): string {
  return error.issues
    .map((issue) => (issue.path.length ? `${issue.path.map(String).join(".")}: ${issue.message}` : issue.message))
    .join("; ");
}

/** Checks an answer against its schema; a mismatch is an `ApiError` with status 0 and the whole answer as body. */
export function checkAnswer<T extends z.ZodType>(label: string, schema: T, answer: unknown): z.infer<T> {
  const parsed = schema.safeParse(answer);
  if (!parsed.success) {
    throw new ApiError(`${label} response failed schema validation: ${describeIssues(parsed.error)}`, 0, answer);
  }
  return parsed.data;
}

export const answers = {
  signedUpload: SignedUpload,
  project: Project,
  projectList: z.array(ProjectSummary),
  projectDetail: ProjectDetail,
  parsedKmz: ParsedKmz,
  createdRun: CreatedRun,
  runDetail: RunDetail,
  moduleList: z.array(ModuleFile),
  moduleFile: ModuleFile,
  inverterList: z.array(InverterFile),
  inverterFile: InverterFile,
  weatherCsv: WeatherCsv,
  weatherCsvDownload: WeatherCsvDownload,
  attachmentUpload: SupportAttachmentUpload,
  ticketAnswer: z.object({ ticket: SupportTicket }),
  ticketList: z.object({ tickets: z.array(SupportTicketSummary) }),
  reply: z.object({ message: SupportMessage, ticket: SupportTicket }),
  unreadCount: z.object({ count: z.number().int().min(0) }),
};

export type Answers = typeof answers;
