import { useState, type FormEvent } from "react";
import { unlockProfile, type ProfileRecord } from "../../api/profiles";
import { BackendRequestError, failureMessage } from "../../api/error-contract";
import { FormError } from "../shared/form-error";

export interface UnlockFormProps {
  userId: string;
  password: string;
  onPasswordChange: (password: string) => void;
  onUnlocked: (profile: ProfileRecord) => void;
  onCancel: () => void;
}

/** A wrong password (401), or one not checked because the profile must wait first (429). */
function isRefusal(failure: unknown): boolean {
  return failure instanceof BackendRequestError && (failure.status === 401 || failure.status === 429);
}

/**
 * The password field of one locked profile; its text is the page's, never
 * stored. A refused password leaves the field at once; one whose request
 * failed on its way stays, to be sent again.
 */
export function UnlockForm({ userId, password, onPasswordChange, onUnlocked, onCancel }: UnlockFormProps) {
  const [pending, setPending] = useState(false);
  const [error, setError] = useState("");
  const ready = password.trim() !== "" && !pending;

  const unlock = async (event: FormEvent) => {
    event.preventDefault();
    if (!ready) return;
    setPending(true);
    setError("");
    try {
      onUnlocked(await unlockProfile(userId, password));
    } catch (failure) {
      if (isRefusal(failure)) onPasswordChange("");
      setError(failureMessage(failure, "The request did not complete."));
    } finally {
      setPending(false);
    }
  };

  return (
    <form className="kavri-unlock-form" onSubmit={unlock}>
      <div className="kavri-unlock-form-fields">
        <input
          className="kavri-input"
          type="password"
          aria-label="Profile password"
          placeholder="Enter profile password"
          value={password}
          onChange={(event) => onPasswordChange(event.target.value)}
          autoComplete="current-password"
          autoFocus
        />
        <button type="submit" className="kavri-button kavri-button-primary" disabled={!ready}>
          {pending ? "Unlocking..." : "Unlock and use"}
        </button>
        <button type="button" className="kavri-button" onClick={onCancel}>
          Cancel
        </button>
      </div>
      <FormError message={error} />
    </form>
  );
}
