import type { ReactNode } from "react";
import "./settings-row.css";

export interface SettingsRowProps {
  label: string;
  description?: ReactNode;
  control?: ReactNode;
  /** "block" puts the control under the text at full width; "danger" marks a destructive row. */
  variant?: "inline" | "block" | "danger";
}

export function SettingsRow({ label, description, control, variant = "inline" }: SettingsRowProps) {
  return (
    <div className="kavri-settings-row" data-variant={variant}>
      <div className="kavri-settings-row-text kavri-section-copy">
        <strong className="kavri-settings-row-label">{label}</strong>
        {description ? <p className="kavri-settings-row-description">{description}</p> : null}
      </div>
      {control ? <div className="kavri-settings-row-control">{control}</div> : null}
    </div>
  );
}
