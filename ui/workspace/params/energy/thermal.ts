// The live thermal estimate of the Site & Climate section: the Sandia Array Performance Model's
// module temperature, T_module = T_ambient + G · e^(a + b · wind), at G = 600 W/m², and the loss
// it implies at μ = −0.35 %/°C whatever module is chosen. It informs; it never edits the losses.
import type { SandiaMountingType } from "../layoutParams";

export interface SandiaMounting {
  type: SandiaMountingType;
  label: string;
  a: number;
  b: number;
}

export const SANDIA_MOUNTINGS: readonly SandiaMounting[] = [
  { type: "open_rack_glass_polymer", label: "Open rack — glass/polymer", a: -3.56, b: -0.075 },
  { type: "open_rack_glass_glass", label: "Open rack — glass/glass", a: -3.47, b: -0.0594 },
  { type: "close_mount_glass_glass", label: "Close mount", a: -2.98, b: -0.0471 },
  { type: "insulated_back_glass_polymer", label: "Insulated back", a: -2.81, b: -0.0455 },
];

const IRRADIANCE_W_M2 = 600;
const LOSS_PCT_PER_C = 0.35;

export interface ThermalEstimate {
  moduleTempC: number;
  tempLossPct: number;
}

export function thermalEstimate(ambientC: unknown, windMS: unknown, mounting: unknown): ThermalEstimate {
  const ambient = typeof ambientC === "number" && Number.isFinite(ambientC) ? ambientC : 25;
  const wind = typeof windMS === "number" && Number.isFinite(windMS) ? windMS : 3;
  const row = SANDIA_MOUNTINGS.find((m) => m.type === mounting) ?? SANDIA_MOUNTINGS[0];
  const moduleTempC = ambient + IRRADIANCE_W_M2 * Math.exp(row.a + row.b * wind);
  return { moduleTempC, tempLossPct: LOSS_PCT_PER_C * Math.max(0, moduleTempC - 25) };
}
