import * as Dialog from "@radix-ui/react-dialog";
import { Check, ExternalLink } from "lucide-react";
import { useState, type ReactNode } from "react";
import { useNavigate } from "react-router-dom";
import { failureMessage } from "../../api/error-contract";
import { createProfile } from "../../api/profiles";
import { rememberProfileRecord, switchProfile } from "../profiles/profile-switch";
import { ollamaDownloadAddress } from "../shared/ollama-download";
import { focusById, mainContentId, promptFieldId } from "../shared/skip-targets";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { modelsQuery } from "../../api/models";
import { isBackendReady } from "../../api/status";
import { useStatusPoll } from "../status/use-backend-phase";
import { wizardSteps, type StepState } from "./wizard-steps";
import "./first-run-wizard.css";

const createFallback = "Could not create profile.";

interface FirstRunWizardProps {
  /** Called once the profile exists, so the host keeps the wizard open for steps 2 and 3. */
  onCreated: () => void;
  onDismiss: () => void;
}

/** The modal that walks a new user through a profile, Ollama and a model. */
export function FirstRunWizard({ onCreated, onDismiss }: FirstRunWizardProps) {
  const queryClient = useQueryClient();
  const navigate = useNavigate();
  const catalogue = useFollowedCatalogue();
  const [name, setName] = useState("");
  const [error, setError] = useState<string | null>(null);
  const [pending, setPending] = useState(false);
  const [createdName, setCreatedName] = useState<string | null>(null);
  const ollamaOnline = catalogue?.ollama_online === true;
  const steps = wizardSteps({
    created: createdName !== null,
    ollamaOnline,
    hasLocalModels: catalogue?.has_local_models === true,
  });
  const trimmed = name.trim();

  const create = async () => {
    if (trimmed === "" || pending) return;
    setPending(true);
    try {
      const record = await createProfile(trimmed, null);
      setCreatedName(trimmed);
      setError(null);
      onCreated();
      rememberProfileRecord(queryClient, record);
      await switchProfile(queryClient, record.user_id);
    } catch (failure) {
      setError(failureMessage(failure, createFallback));
    } finally {
      setPending(false);
    }
  };

  return (
    <Dialog.Root open>
      <Dialog.Portal>
        <Dialog.Overlay className="kavri-dialog-overlay wizard-overlay" />
        <Dialog.Content
          className="wizard kavri-panel"
          onEscapeKeyDown={(event) => event.preventDefault()}
          onPointerDownOutside={(event) => event.preventDefault()}
          onInteractOutside={(event) => event.preventDefault()}
          onCloseAutoFocus={handFocusToPage}
        >
          <Dialog.Title className="wizard-title">Welcome to Kavri Vude</Dialog.Title>
          <Dialog.Description className="wizard-line">
            Three quick steps and you're chatting with a local model.
          </Dialog.Description>
          <ol className="wizard-steps">
            <WizardStep number={1} title="Create a profile" state={steps.profile}>
              <p className="wizard-step-line">Profiles separate your chats and memories. You can have several.</p>
              {createdName !== null ? (
                <p className="wizard-success">Profile "{createdName}" created.</p>
              ) : (
                <form
                  className="wizard-form"
                  onSubmit={(event) => {
                    event.preventDefault();
                    void create();
                  }}
                >
                  <input
                    type="text"
                    className="kavri-input"
                    aria-label="Profile name"
                    placeholder="my_profile"
                    value={name}
                    autoFocus
                    onChange={(event) => setName(event.target.value)}
                  />
                  <button
                    type="submit"
                    className="kavri-button kavri-button-primary"
                    disabled={trimmed === "" || pending}
                  >
                    {pending ? "Creating..." : "Create"}
                  </button>
                </form>
              )}
              {error !== null ? (
                <p className="wizard-error" role="alert">
                  {error}
                </p>
              ) : null}
            </WizardStep>
            <WizardStep number={2} title="Connect Ollama" state={steps.ollama}>
              <p className="wizard-step-line">
                Kavri Vude needs Ollama running on this machine.{" "}
                {ollamaOnline ? (
                  <span className="wizard-success">Connected</span>
                ) : (
                  <span className="wizard-danger">Not running</span>
                )}
              </p>
              {!ollamaOnline ? (
                <a className="wizard-link" href={ollamaDownloadAddress} target="_blank" rel="noopener noreferrer">
                  Download Ollama
                  <ExternalLink size={12} aria-hidden="true" />
                </a>
              ) : null}
            </WizardStep>
            <WizardStep number={3} title="Install a model" state={steps.model}>
              <p className="wizard-step-line">Pick a model that fits your machine. Discovery shows recommendations.</p>
              <button
                type="button"
                className="kavri-button kavri-button-compact"
                disabled={createdName === null || !ollamaOnline}
                onClick={() => {
                  navigate("/discovery");
                  onDismiss();
                }}
              >
                Open Discovery
              </button>
            </WizardStep>
          </ol>
          <div className="wizard-footer">
            <button type="button" className="kavri-button" onClick={onDismiss}>
              Skip for now
            </button>
            {steps.allDone ? (
              <button type="button" className="kavri-button kavri-button-primary" onClick={onDismiss}>
                Start chatting
              </button>
            ) : (
              <span className="kavri-muted wizard-footer-line">Complete the steps above to begin.</span>
            )}
          </div>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}

/**
 * Nothing opened the wizard, so nothing waits for the focus when it goes: the
 * prompt takes it where there is one (chatting starts there), else the page.
 */
function handFocusToPage(event: Event) {
  event.preventDefault();
  if (!focusById(promptFieldId)) focusById(mainContentId);
}

const catalogueFollowMs = 3_000;

/** The model catalogue, read again every few seconds while the wizard is open, so its steps follow Ollama. */
function useFollowedCatalogue() {
  const backendAnswered = isBackendReady(useStatusPoll().data);
  return useQuery({ ...modelsQuery(), enabled: backendAnswered, refetchInterval: catalogueFollowMs, retry: 1 }).data;
}

function WizardStep({
  number,
  title,
  state,
  children,
}: {
  number: number;
  title: string;
  state: StepState;
  children: ReactNode;
}) {
  return (
    <li className="wizard-step" data-state={state} aria-current={state === "active" ? "step" : undefined}>
      <span className="wizard-step-number" aria-hidden="true">
        {state === "done" ? <Check size={13} /> : number}
      </span>
      <div className="wizard-step-body">
        <h3 className="wizard-step-title">{title}</h3>
        {children}
      </div>
    </li>
  );
}
