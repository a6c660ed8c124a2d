import { Chip } from "../../frame/shared/chip";
import { SettingsRow } from "../shared/settings-row";
import { useSettingsStatus } from "../settings-queries";
import "./about-section.css";

/** Product identity, the version the shell reported, and the release facts. */
export function AboutSection({ appVersion }: { appVersion: string }) {
  const productName = useSettingsStatus().data?.product_name;
  return (
    <>
      <div className="kavri-about-header kavri-panel">
        <div className="kavri-about-identity kavri-section-copy">
          <span className="kavri-about-kicker">Kavri Vude Desktop</span>
          <h2>{typeof productName === "string" && productName !== "" ? productName : "Kavri Vude"}</h2>
          <p>
            A local-first desktop app for private chats with local Ollama models. Includes profile-scoped memory,
            hardware-aware model discovery, and a sandboxed code runner.
          </p>
        </div>
        <div className="kavri-about-version kavri-section-copy">
          <span className="kavri-about-kicker">Current version</span>
          <strong>v{appVersion}</strong>
        </div>
      </div>
      <SettingsRow
        label="Privacy model"
        description="Chats, saved runs, and memory live on this device."
        control={<Chip intent="muted">Stored locally</Chip>}
      />
      <SettingsRow
        label="Updates"
        description="New versions ship as a Debian package (kavri-vude), installed with apt."
        control={<Chip intent="muted">Debian package</Chip>}
      />
      <SettingsRow label="License" description="" control={<Chip intent="muted">MIT</Chip>} />
    </>
  );
}
