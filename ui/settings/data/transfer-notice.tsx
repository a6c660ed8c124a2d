import { FormError } from "../shared/form-error";

/** How the latest export or import ended, one message at a time. */
export interface TransferNotice {
  tone: "success" | "failure";
  text: string;
}

export function TransferNoticeLine({ notice }: { notice: TransferNotice | null }) {
  if (notice === null) return null;
  if (notice.tone === "failure") return <FormError message={notice.text} />;
  return (
    <p className="kavri-transfer-notice kavri-selectable" role="status">
      {notice.text}
    </p>
  );
}
