// @vitest-environment node
// The encoded form is read back by Node's own multipart parser (undici), which nobody here wrote.
import { describe, expect, it } from "vitest";
import { encodeMultipartForm } from "./multipartForm";

async function readBack(form: FormData): Promise<FormData> {
  const { bytes, contentType } = await encodeMultipartForm(form);
  return new Response(bytes, { headers: { "content-type": contentType } }).formData();
}

describe("a form encoded as multipart/form-data", () => {
  it("keeps every byte of a file made in the page, its name and its type", async () => {
    const all = new Uint8Array(256).map((_, i) => i);
    const form = new FormData();
    form.append("file", new Blob([new File([all], "inner.bin")], { type: "application/octet-stream" }), "Modul 1.PAN");
    const back = (await readBack(form)).get("file") as File;
    expect(back.name).toBe("Modul 1.PAN");
    expect(back.type).toBe("application/octet-stream");
    expect(new Uint8Array(await back.arrayBuffer())).toEqual(all);
  });

  it.each([
    ["a quote", 'say "hi".OND', "say %22hi%22.OND"],
    ["a line break", "two\nlines.PAN", "two%0Alines.PAN"],
    ["letters beyond ASCII", "Süd-Wechselrichter ⚡.OND", "Süd-Wechselrichter ⚡.OND"],
  ])("escapes %s in a file name as browsers do, and the name reads back whole", async (_, name, sent) => {
    const form = new FormData();
    form.append("file", new Blob(["x"]), name);
    const { bytes } = await encodeMultipartForm(form, "B");
    expect(new TextDecoder().decode(bytes)).toContain(`filename="${sent}"\r\n`);
    expect((await readBack(form)).get("file")).toHaveProperty("name", name);
  });

  it("sends text fields and files in their order, line breaks as CRLF, and an untyped file as octet-stream", async () => {
    const form = new FormData();
    form.append("subject", "a\nb");
    form.append("file", new Blob(["one"]), "1.csv");
    form.append("file", new Blob(["two"], { type: "text/csv" }), "2.csv");
    const { bytes, contentType } = await encodeMultipartForm(form, "B");
    expect(contentType).toBe("multipart/form-data; boundary=B");
    expect(new TextDecoder().decode(bytes)).toBe(
      '--B\r\nContent-Disposition: form-data; name="subject"\r\n\r\na\r\nb\r\n' +
        '--B\r\nContent-Disposition: form-data; name="file"; filename="1.csv"\r\n' +
        "Content-Type: application/octet-stream\r\n\r\none\r\n" +
        '--B\r\nContent-Disposition: form-data; name="file"; filename="2.csv"\r\n' +
        "Content-Type: text/csv\r\n\r\ntwo\r\n--B--\r\n",
    );
  });
});
