import { describe, expect, it } from "vitest";
import { S3DownloadError, S3UploadError } from "./errors";
import { downloadFromSignedUrl, uploadToSignedUrl } from "./objectStore";
import { scriptedFetch } from "./testing";

const status = (s: number) => new Response(null, { status: s });

describe("object-store transfers", () => {
  it.each([
    [403, "EXPIRED_URL"],
    [400, "CONTENT_MISMATCH"],
    [412, "CONTENT_MISMATCH"],
    [503, "TRANSIENT"],
    [404, "UNEXPECTED"],
  ])("an upload answered %i is %s", async (code, kind) => {
    const err = (await uploadToSignedUrl(
      "https://s3/u",
      new Uint8Array(3),
      "a/b",
      3,
      scriptedFetch(status(code)),
    ).catch((e: unknown) => e)) as S3UploadError;
    expect(err).toBeInstanceOf(S3UploadError);
    expect(err).toMatchObject({ kind, status: code, message: `S3 PUT failed: HTTP ${code}` });
  });

  it.each([
    [403, "EXPIRED_URL"],
    [404, "NOT_FOUND"],
    [500, "TRANSIENT"],
    [409, "UNEXPECTED"],
  ])("a download answered %i is %s", async (code, kind) => {
    const err = await downloadFromSignedUrl("https://s3/d", scriptedFetch(status(code))).catch((e: unknown) => e);
    expect(err).toBeInstanceOf(S3DownloadError);
    expect(err).toMatchObject({ kind, status: code, message: `S3 GET failed: HTTP ${code}` });
  });

  it("a failure before an answer is NETWORK with status 0", async () => {
    const fetchImpl = scriptedFetch(new TypeError("offline"), new TypeError("offline"));
    await expect(uploadToSignedUrl("https://s3/u", new Uint8Array(1), "x", 1, fetchImpl)).rejects.toMatchObject({
      kind: "NETWORK",
      status: 0,
      message: "offline",
    });
    await expect(downloadFromSignedUrl("https://s3/d", fetchImpl)).rejects.toMatchObject({
      kind: "NETWORK",
      status: 0,
    });
  });

  it("an upload sends PUT with type and length and no authorisation", async () => {
    const fetchImpl = scriptedFetch(status(200));
    await uploadToSignedUrl(
      "https://s3/u?sig=1",
      new Uint8Array([1, 2, 3]),
      "application/vnd.google-earth.kmz",
      3,
      fetchImpl,
    );
    const { init, headers } = fetchImpl.calls[0];
    expect(init.method).toBe("PUT");
    expect(headers.get("content-type")).toBe("application/vnd.google-earth.kmz");
    expect(headers.get("content-length")).toBe("3");
    expect(headers.has("authorization")).toBe(false);
    expect(init.signal).toBeUndefined();
  });
});
