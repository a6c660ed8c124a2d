import { FormError } from "../shared/form-error";

/** The outcome of the latest backup action, one message at a time. */
export interface BackupNotice {
  tone: "success" | "failure";
  text: string;
}

export function BackupNoticeLine({ notice }: { notice: BackupNotice | null }) {
  if (notice === null) return null;
  if (notice.tone === "failure") return <FormError message={notice.text} />;
  return (
    <p className="kavri-backups-notice kavri-selectable" role="status">
      {notice.text}
    </p>
  );
}
