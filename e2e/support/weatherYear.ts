// A weather file for suites that need an energy yield without the online irradiance services.

/** A generic hourly weather year for Jodhpur (73° E): a clear sunny day every day, in UTC. */
export function weatherYear(): string {
  const rows = ["time,ghi,temp_air,wind_speed"];
  const start = Date.UTC(2023, 0, 1);
  for (let h = 0; h < 8760; h++) {
    const t = new Date(start + h * 3_600_000);
    const solar = (t.getUTCHours() + 0.5 + 73.05 / 15) % 24;
    const ghi = solar > 6 && solar < 18 ? 950 * Math.sin((Math.PI * (solar - 6)) / 12) : 0;
    const stamp = t.toISOString().slice(0, 16).replace("T", " ");
    rows.push(`${stamp},${ghi.toFixed(1)},${(24 + ghi / 100).toFixed(1)},2.5`);
  }
  return rows.join("\n") + "\n";
}
