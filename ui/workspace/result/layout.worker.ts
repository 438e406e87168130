// The layout worker: says it runs, takes the pieces of one downloaded layout result as they arrive,
// and at their end parses, checks and derives it and answers with each collection packed and then
// the rest of the derived layout, or with the failure's kind, status and message.
import { BodyPieces, layoutMessages, transferablesOf, type LayoutWorkerInput } from "./layoutFromBody";

const body = new BodyPieces();

self.onmessage = ({ data }: MessageEvent<LayoutWorkerInput>) => {
  const whole = body.take(data);
  if (!whole) return;
  for (const message of layoutMessages(whole)) self.postMessage(message, { transfer: transferablesOf(message) });
};
self.postMessage({ ready: true });
