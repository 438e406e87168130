// Signed download addresses expire a few minutes after the record that holds them was fetched, and
// a record may sit in the cache for much longer. A transfer refused with 403 is therefore tried once
// more, with the address of the record fetched afresh.

/** The object store refused the address (expired or revoked): the error carries status 403. */
export function isRefusedAddress(err: unknown): boolean {
  return typeof err === "object" && err !== null && (err as { status?: unknown }).status === 403;
}

/**
 * Runs `transfer` with `address`; when the store refuses it, asks `renew` for the current address and
 * runs `transfer` once more with it. Without a current address the first failure is passed on.
 */
export async function withRenewedAddress<T>(
  address: string,
  renew: () => Promise<string | null | undefined>,
  transfer: (address: string) => Promise<T>,
): Promise<T> {
  try {
    return await transfer(address);
  } catch (err) {
    if (!isRefusedAddress(err)) throw err;
    const current = await renew();
    if (!current) throw err;
    return transfer(current);
  }
}
