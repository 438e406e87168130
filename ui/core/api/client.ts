// The cloud API client: one method per operation. Every method takes the access token first; the
// client never stores it. Each answer is checked against its record schema before use.
import { z } from "zod";
import type { FetchLike } from "../shellFetch";
import { InverterFile, ModuleFile } from "../schemas/hardware";
import {
  CreatedRun,
  ParsedKmz,
  Project,
  ProjectDetail,
  ProjectSummary,
  RunDetail,
  SignedUpload,
  type BoundaryGeometry,
} from "../schemas/projects";
import {
  SupportAttachmentUpload,
  SupportMessage,
  SupportTicket,
  SupportTicketSummary,
  type SupportCategory,
  type SupportDiagnostics,
} from "../schemas/support";
import { WeatherCsv, WeatherCsvDownload } from "../schemas/weather";
import { ApiError } from "./errors";
import { successEnvelope } from "./envelope";
import { downloadFromSignedUrl, uploadToSignedUrl } from "./objectStore";
import { Transport, type TransportOptions } from "./transport";

export interface ApiClientOptions extends TransportOptions {
  /** Transport of the object-store transfers (no client headers). */
  transferFetchImpl?: FetchLike;
}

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

const seg = encodeURIComponent;

export interface CreateProjectBody {
  name: string;
  kmzBlobUrl: string;
  kmzSha256: string;
  edits?: unknown;
  boundaryGeojson?: BoundaryGeometry;
}

export interface CreateRunBody {
  name: string;
  params: unknown;
  inputsSnapshot: unknown;
  idempotencyKey: string;
}

export interface CreateSupportTicketBody {
  subject: string;
  category: SupportCategory;
  body: string;
  projectId: string | null;
  attachmentIds: string[];
  diagnostics: SupportDiagnostics;
}

export function createApiClient(options: ApiClientOptions = {}) {
  const transport = new Transport(options);
  const transferFetch = options.transferFetchImpl;

  async function call<T extends z.ZodType>(
    label: string,
    schema: T,
    token: string,
    path: string,
    method = "GET",
    body?: unknown,
  ): Promise<z.infer<T>> {
    const answer = await transport.requestJson(
      path,
      { method, ...(body !== undefined ? { body: JSON.stringify(body) } : {}) },
      token,
    );
    return (checkAnswer(label, successEnvelope(schema), answer) as { data: z.infer<T> }).data;
  }

  async function remove(token: string, path: string): Promise<void> {
    await transport.requestJson(path, { method: "DELETE" }, token);
  }

  function fileForm(file: Blob, fileName: string, type?: string): FormData {
    const form = new FormData();
    const part = type ? new Blob([file], { type }) : file;
    form.append("file", part, fileName);
    return form;
  }

  // Module and inverter uploads accept the record with or without the success envelope.
  function unwrapOptionalEnvelope(answer: unknown): unknown {
    if (answer && typeof answer === "object" && !Array.isArray(answer) && "data" in answer) {
      return (answer as { data: unknown }).data;
    }
    return answer;
  }

  return {
    baseUrl: transport.baseUrl,

    // ---- Projects, KMZ and runs ----
    getKmzUploadUrl: (token: string, body: { kmzSha256: string; kmzSize: number }) =>
      call("KMZ upload-url", SignedUpload, token, "/v2/blobs/kmz-upload-url", "POST", body),
    createProjectV2: (token: string, body: CreateProjectBody) =>
      call("Create-project", Project, token, "/v2/projects", "POST", body),
    listProjectsV2: (token: string) => call("List-projects", z.array(ProjectSummary), token, "/v2/projects"),
    getProjectV2: (token: string, projectId: string) =>
      call("Get-project", ProjectDetail, token, `/v2/projects/${seg(projectId)}`),
    patchProjectV2: (token: string, projectId: string, body: { name?: string; edits?: unknown }) =>
      call("Patch-project", Project, token, `/v2/projects/${seg(projectId)}`, "PATCH", body),
    deleteProjectV2: (token: string, projectId: string) => remove(token, `/v2/projects/${seg(projectId)}`),
    parseKmzV2: (token: string, projectId: string) =>
      call("Parse-kmz", ParsedKmz, token, `/v2/projects/${seg(projectId)}/parse-kmz`, "POST"),
    createRunV2: (token: string, projectId: string, body: CreateRunBody) =>
      call("Create-run", CreatedRun, token, `/v2/projects/${seg(projectId)}/runs`, "POST", body),
    getRunV2: (token: string, projectId: string, runId: string) =>
      call("Get-run", RunDetail, token, `/v2/projects/${seg(projectId)}/runs/${seg(runId)}`),
    cancelRunV2: (token: string, projectId: string, runId: string) =>
      call("Cancel-run", RunDetail, token, `/v2/projects/${seg(projectId)}/runs/${seg(runId)}/cancel`, "POST"),
    deleteRunV2: (token: string, projectId: string, runId: string) =>
      remove(token, `/v2/projects/${seg(projectId)}/runs/${seg(runId)}`),

    // ---- Hardware library ----
    listModuleFiles: (token: string) => call("List-modules", z.array(ModuleFile), token, "/v2/hardware/modules"),
    async uploadModuleFile(token: string, file: Blob, fileName: string) {
      const form = fileForm(file, fileName, "application/octet-stream");
      const answer = await transport.upload("/v2/hardware/modules", form, token);
      return checkAnswer("Upload-module", ModuleFile, unwrapOptionalEnvelope(answer));
    },
    deleteModuleFile: (token: string, fileId: string) => remove(token, `/v2/hardware/modules/${seg(fileId)}`),
    listInverterFiles: (token: string) =>
      call("List-inverters", z.array(InverterFile), token, "/v2/hardware/inverters"),
    async uploadInverterFile(token: string, file: Blob, fileName: string) {
      const form = fileForm(file, fileName, "application/octet-stream");
      const answer = await transport.upload("/v2/hardware/inverters", form, token);
      return checkAnswer("Upload-inverter", InverterFile, unwrapOptionalEnvelope(answer));
    },
    deleteInverterFile: (token: string, fileId: string) => remove(token, `/v2/hardware/inverters/${seg(fileId)}`),

    // ---- Weather file ----
    async uploadProjectWeatherCsv(
      token: string,
      projectId: string,
      file: Blob,
      fileName: string,
      idempotencyKey?: string,
    ) {
      const headers: Record<string, string> = idempotencyKey ? { "Idempotency-Key": idempotencyKey } : {};
      const answer = await transport.upload(
        `/v2/projects/${seg(projectId)}/weather`,
        fileForm(file, fileName),
        token,
        headers,
      );
      return checkAnswer("Upload-weather-csv", successEnvelope(WeatherCsv), answer).data;
    },
    deleteProjectWeatherCsv: (token: string, projectId: string) =>
      remove(token, `/v2/projects/${seg(projectId)}/weather`),
    async getProjectWeatherCsvDownloadUrl(token: string, projectId: string) {
      try {
        return await call(
          "Weather-CSV download URL",
          WeatherCsvDownload,
          token,
          `/v2/projects/${seg(projectId)}/weather/download`,
        );
      } catch (err) {
        if (err instanceof ApiError && err.status === 404) return null;
        throw err;
      }
    },

    // ---- Support ----
    createSupportAttachmentUploadUrl: (
      token: string,
      body: { filename: string; sizeBytes: number; contentType: string },
    ) => call("Support attachment upload-URL", SupportAttachmentUpload, token, "/v2/support/attachments/upload-url", "POST", body),
    async createSupportTicket(token: string, body: CreateSupportTicketBody) {
      const data = await call(
        "Create-support-ticket",
        z.object({ ticket: SupportTicket }),
        token,
        "/v2/support/tickets",
        "POST",
        body,
      );
      return data.ticket;
    },
    async listSupportTickets(token: string) {
      const data = await call(
        "List-support-tickets",
        z.object({ tickets: z.array(SupportTicketSummary) }),
        token,
        "/v2/support/tickets",
      );
      return data.tickets;
    },
    async getSupportTicket(token: string, ticketId: string) {
      const data = await call(
        "Get-support-ticket",
        z.object({ ticket: SupportTicket }),
        token,
        `/v2/support/tickets/${seg(ticketId)}`,
      );
      return data.ticket;
    },
    replySupportTicket: (token: string, ticketId: string, body: { body: string; attachmentIds: string[] }) =>
      call(
        "Reply-support-ticket",
        z.object({ message: SupportMessage, ticket: SupportTicket }),
        token,
        `/v2/support/tickets/${seg(ticketId)}/messages`,
        "POST",
        body,
      ),
    async closeSupportTicket(token: string, ticketId: string) {
      const data = await call(
        "Close-support-ticket",
        z.object({ ticket: SupportTicket }),
        token,
        `/v2/support/tickets/${seg(ticketId)}/close`,
        "POST",
      );
      return data.ticket;
    },
    async getSupportUnreadCount(token: string) {
      const data = await call(
        "Support unread-count",
        z.object({ count: z.number().int().min(0) }),
        token,
        "/v2/support/unread-count",
      );
      return data.count;
    },

    // ---- Object store ----
    uploadToSignedUrl: (url: string, bytes: Uint8Array<ArrayBuffer>, contentType: string, contentLength?: number) =>
      uploadToSignedUrl(url, bytes, contentType, contentLength ?? bytes.byteLength, transferFetch),
    downloadFromSignedUrl: (url: string) => downloadFromSignedUrl(url, transferFetch),
  };
}

export type ApiClient = ReturnType<typeof createApiClient>;
