// Binary data crosses the shell bridge as base64 text. The engine's own codec is used where it
// exists; otherwise large bodies (a 50 MB KMZ) are encoded in chunks so that no single call gets
// more arguments than the engine allows.
const CHUNK = 0x8000;

type NativeCodec = {
  toBase64?: (this: Uint8Array) => string;
};
type NativeDecoder = { fromBase64?: (text: string) => Uint8Array<ArrayBuffer> };

export function bytesToBase64(bytes: Uint8Array): string {
  const native = (Uint8Array.prototype as NativeCodec).toBase64;
  if (native) return native.call(bytes);
  let binary = "";
  for (let i = 0; i < bytes.length; i += CHUNK) {
    binary += String.fromCharCode(...bytes.subarray(i, i + CHUNK));
  }
  return btoa(binary);
}

export function base64ToBytes(text: string): Uint8Array<ArrayBuffer> {
  const native = (Uint8Array as unknown as NativeDecoder).fromBase64;
  if (native) return native.call(Uint8Array, text);
  const binary = atob(text);
  const out = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) out[i] = binary.charCodeAt(i);
  return out;
}

export function textToBase64(text: string): string {
  return bytesToBase64(new TextEncoder().encode(text));
}
