import { expect, it } from "vitest";
import { base64ToBytes, bytesToBase64 } from "./base64";

it("round-trips every byte value across chunk boundaries", () => {
  const bytes = new Uint8Array(0x8000 * 2 + 7).map((_, i) => (i * 31 + 7) & 0xff);
  const text = bytesToBase64(bytes);
  expect(text).toBe(Buffer.from(bytes).toString("base64"));
  expect(base64ToBytes(text)).toEqual(bytes);
  expect(bytesToBase64(new Uint8Array())).toBe("");
});
