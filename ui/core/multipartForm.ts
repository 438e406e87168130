// A form as multipart/form-data bytes, built here instead of by `new Response(form)`: WebKitGTK
// (2.50) cannot read back a form that holds a file made in the page (a File or Blob from bytes)
// and fails with "Unable to read form data blob", while reading the file itself works. Files the
// page reads from disk through the shell are always made in the page, so every upload needs this.
// The encoding follows the HTML standard's multipart/form-data encoding algorithm.

const encoder = new TextEncoder();

// Names and file names go into a quoted header value: quote and line breaks are escaped.
function escapeHeaderValue(text: string): string {
  return text.replace(/\r/g, "%0D").replace(/\n/g, "%0A").replace(/"/g, "%22");
}

// Entry names and text values have every line break normalised to CRLF.
function normaliseLineBreaks(text: string): string {
  return text.replace(/\r\n|\r|\n/g, "\r\n");
}

function randomBoundary(): string {
  const bytes = new Uint8Array(12);
  crypto.getRandomValues(bytes);
  return `----TessarayFormBoundary${Array.from(bytes, (b) => b.toString(16).padStart(2, "0")).join("")}`;
}

export interface EncodedForm {
  bytes: Uint8Array<ArrayBuffer>;
  /** "multipart/form-data; boundary=..." */
  contentType: string;
}

/** The form's entries in order, as one multipart/form-data body. */
export async function encodeMultipartForm(form: FormData, boundary = randomBoundary()): Promise<EncodedForm> {
  const pieces: Uint8Array[] = [];
  for (const [rawName, value] of form.entries()) {
    const name = escapeHeaderValue(normaliseLineBreaks(rawName));
    let head = `--${boundary}\r\nContent-Disposition: form-data; name="${name}"`;
    if (typeof value === "string") {
      pieces.push(encoder.encode(`${head}\r\n\r\n`), encoder.encode(normaliseLineBreaks(value)));
    } else {
      head += `; filename="${escapeHeaderValue(value.name)}"\r\n`;
      head += `Content-Type: ${value.type || "application/octet-stream"}\r\n\r\n`;
      pieces.push(encoder.encode(head), new Uint8Array(await value.arrayBuffer()));
    }
    pieces.push(encoder.encode("\r\n"));
  }
  pieces.push(encoder.encode(`--${boundary}--\r\n`));
  const bytes = new Uint8Array(pieces.reduce((n, p) => n + p.byteLength, 0));
  let at = 0;
  for (const p of pieces) {
    bytes.set(p, at);
    at += p.byteLength;
  }
  return { bytes, contentType: `multipart/form-data; boundary=${boundary}` };
}
