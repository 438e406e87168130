// The live module-temperature estimate under the wind field.
import { useWatch } from "react-hook-form";
import type { LayoutParams } from "../layoutParams";
import { thermalEstimate } from "./thermal";

export function ThermalEstimateBox() {
  const [ambient, wind, mounting] = useWatch<
    LayoutParams,
    ["energy.ambient_temp_avg_c", "energy.sandia_wind_speed_m_s", "energy.sandia_mounting_type"]
  >({
    name: ["energy.ambient_temp_avg_c", "energy.sandia_wind_speed_m_s", "energy.sandia_mounting_type"],
  });
  const { moduleTempC, tempLossPct } = thermalEstimate(ambient, wind, mounting);
  return (
    <div className="pf-box" data-testid="thermal-estimate">
      <div className="pf-box__heading">Sandia thermal model — annual estimate</div>
      <div className="pf-box__figures">
        <span>
          T<sub>module</sub> ≈ {moduleTempC.toFixed(1)} °C ·
        </span>{" "}
        <span>Temp loss ≈ {tempLossPct.toFixed(2)} %</span>
      </div>
      <p className="pf-box__note">
        Default · assumes μ<sub>pmpp</sub> = −0.35 %/°C, G = 600 W/m². Pick a module under “Module” to use its real μ
        <sub>pmpp</sub>.
      </p>
    </div>
  );
}
