import { Pill } from "../../frame/shared/pill";
import { RememberRow } from "../memories/remember-row";
import { SettingsRow } from "../shared/settings-row";
import { useSettingsStatus } from "../settings-queries";
import { BackupsRow } from "./backups-row";
import { ExportRow } from "./export-row";
import { ImportRow } from "./import-row";
import { localProtection } from "./local-protection";
import { WipeAllRow } from "./wipe-all-row";

export function DataSection() {
  const protection = localProtection(useSettingsStatus().data?.security);
  return (
    <>
      <SettingsRow
        label="Local protection"
        description={protection.description}
        control={<Pill intent={protection.intent}>{protection.pill}</Pill>}
      />
      <BackupsRow />
      <ExportRow />
      <ImportRow />
      <WipeAllRow />
      <RememberRow />
    </>
  );
}
