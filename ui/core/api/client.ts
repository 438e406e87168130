// The cloud API client: one method per operation. Every method takes the access token first; the
// client never stores it. Each answer is checked against its record schema before use; the schemas
// are loaded with the first request.
import type { z } from "zod";
import type { FetchLike } from "../shellFetch";
import type { BoundaryGeometry } from "../schemas/projects";
import type { SupportCategory, SupportDiagnostics } from "../schemas/support";
import { ApiError } from "./errors";
import { downloadFromSignedUrl, uploadToSignedUrl } from "./objectStore";
import { Transport, type TransportOptions } from "./transport";
import type { Answers } from "./wire";

export interface ApiClientOptions extends TransportOptions {
  /** Transport of the object-store transfers (no client headers). */
  transferFetchImpl?: FetchLike;
}

type Wire = typeof import("./wire");
let wirePromise: Promise<Wire> | null = null;

/**
 * Loads the answer schemas; the first request does it anyway, a signed-in view may do it earlier.
 * A failed load is forgotten, so the next request tries again (and shows its own failure).
 */
export function loadWire(): Promise<Wire> {
  wirePromise ??= import("./wire").catch((err: unknown) => {
    wirePromise = null;
    throw err;
  });
  return wirePromise;
}

type AnswerName = keyof Answers;
type AnswerOf<K extends AnswerName> = z.infer<Answers[K]>;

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

  async function call<K extends AnswerName>(
    label: string,
    schema: K,
    token: string,
    path: string,
    method = "GET",
    body?: unknown,
    signal?: AbortSignal,
  ): Promise<AnswerOf<K>> {
    const answer = await transport.requestJson(
      path,
      { method, ...(body !== undefined ? { body: JSON.stringify(body) } : {}), ...(signal ? { signal } : {}) },
      token,
    );
    const wire = await loadWire();
    return (wire.checkAnswer(label, wire.successEnvelope(wire.answers[schema]), answer) as { data: AnswerOf<K> }).data;
  }

  async function check<K extends AnswerName>(label: string, schema: K, answer: unknown): Promise<AnswerOf<K>> {
    const wire = await loadWire();
    return wire.checkAnswer(label, wire.answers[schema], answer) as AnswerOf<K>;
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
      call("KMZ upload-url", "signedUpload", token, "/v2/blobs/kmz-upload-url", "POST", body),
    createProjectV2: (token: string, body: CreateProjectBody) =>
      call("Create-project", "project", token, "/v2/projects", "POST", body),
    listProjectsV2: (token: string, signal?: AbortSignal) =>
      call("List-projects", "projectList", token, "/v2/projects", "GET", undefined, signal),
    getProjectV2: (token: string, projectId: string, signal?: AbortSignal) =>
      call("Get-project", "projectDetail", token, `/v2/projects/${seg(projectId)}`, "GET", undefined, signal),
    patchProjectV2: (token: string, projectId: string, body: { name?: string; edits?: unknown }) =>
      call("Patch-project", "project", token, `/v2/projects/${seg(projectId)}`, "PATCH", body),
    deleteProjectV2: (token: string, projectId: string) => remove(token, `/v2/projects/${seg(projectId)}`),
    parseKmzV2: (token: string, projectId: string) =>
      call("Parse-kmz", "parsedKmz", token, `/v2/projects/${seg(projectId)}/parse-kmz`, "POST"),
    createRunV2: (token: string, projectId: string, body: CreateRunBody) =>
      call("Create-run", "createdRun", token, `/v2/projects/${seg(projectId)}/runs`, "POST", body),
    getRunV2: (token: string, projectId: string, runId: string, signal?: AbortSignal) =>
      call(
        "Get-run",
        "runDetail",
        token,
        `/v2/projects/${seg(projectId)}/runs/${seg(runId)}`,
        "GET",
        undefined,
        signal,
      ),
    cancelRunV2: (token: string, projectId: string, runId: string) =>
      call("Cancel-run", "runDetail", token, `/v2/projects/${seg(projectId)}/runs/${seg(runId)}/cancel`, "POST"),
    deleteRunV2: (token: string, projectId: string, runId: string) =>
      remove(token, `/v2/projects/${seg(projectId)}/runs/${seg(runId)}`),

    // ---- Hardware library ----
    listModuleFiles: (token: string, signal?: AbortSignal) =>
      call("List-modules", "moduleList", token, "/v2/hardware/modules", "GET", undefined, signal),
    async uploadModuleFile(token: string, file: Blob, fileName: string) {
      const form = fileForm(file, fileName, "application/octet-stream");
      const answer = await transport.upload("/v2/hardware/modules", form, token);
      return check("Upload-module", "moduleFile", unwrapOptionalEnvelope(answer));
    },
    deleteModuleFile: (token: string, fileId: string) => remove(token, `/v2/hardware/modules/${seg(fileId)}`),
    listInverterFiles: (token: string, signal?: AbortSignal) =>
      call("List-inverters", "inverterList", token, "/v2/hardware/inverters", "GET", undefined, signal),
    async uploadInverterFile(token: string, file: Blob, fileName: string) {
      const form = fileForm(file, fileName, "application/octet-stream");
      const answer = await transport.upload("/v2/hardware/inverters", form, token);
      return check("Upload-inverter", "inverterFile", unwrapOptionalEnvelope(answer));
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
      const wire = await loadWire();
      const checked = wire.checkAnswer("Upload-weather-csv", wire.successEnvelope(wire.answers.weatherCsv), answer);
      return (checked as { data: AnswerOf<"weatherCsv"> }).data;
    },
    deleteProjectWeatherCsv: (token: string, projectId: string) =>
      remove(token, `/v2/projects/${seg(projectId)}/weather`),
    async getProjectWeatherCsvDownloadUrl(token: string, projectId: string) {
      try {
        return await call(
          "Weather-CSV download URL",
          "weatherCsvDownload",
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
    ) =>
      call(
        "Support attachment upload-URL",
        "attachmentUpload",
        token,
        "/v2/support/attachments/upload-url",
        "POST",
        body,
      ),
    async createSupportTicket(token: string, body: CreateSupportTicketBody) {
      const data = await call("Create-support-ticket", "ticketAnswer", token, "/v2/support/tickets", "POST", body);
      return data.ticket;
    },
    async listSupportTickets(token: string) {
      const data = await call("List-support-tickets", "ticketList", token, "/v2/support/tickets");
      return data.tickets;
    },
    async getSupportTicket(token: string, ticketId: string) {
      const data = await call("Get-support-ticket", "ticketAnswer", token, `/v2/support/tickets/${seg(ticketId)}`);
      return data.ticket;
    },
    replySupportTicket: (token: string, ticketId: string, body: { body: string; attachmentIds: string[] }) =>
      call("Reply-support-ticket", "reply", token, `/v2/support/tickets/${seg(ticketId)}/messages`, "POST", body),
    async closeSupportTicket(token: string, ticketId: string) {
      const data = await call(
        "Close-support-ticket",
        "ticketAnswer",
        token,
        `/v2/support/tickets/${seg(ticketId)}/close`,
        "POST",
      );
      return data.ticket;
    },
    async getSupportUnreadCount(token: string) {
      const data = await call("Support unread-count", "unreadCount", token, "/v2/support/unread-count");
      return data.count;
    },

    // ---- Object store ----
    uploadToSignedUrl: (url: string, bytes: Uint8Array<ArrayBuffer>, contentType: string, contentLength?: number) =>
      uploadToSignedUrl(url, bytes, contentType, contentLength ?? bytes.byteLength, transferFetch),
    downloadFromSignedUrl: (url: string) => downloadFromSignedUrl(url, transferFetch),
  };
}

export type ApiClient = ReturnType<typeof createApiClient>;
