// State the Workspace page holds while it is open: the composer contents,
// stick-to-bottom and requests to focus the prompt field. Lost when the page
// is left; kept apart from the app store so typing redraws only the composer.

import { createContext, useContext } from "react";
import { create } from "zustand";
import type { AttachmentRecord } from "../../api/attachment-record";

/** The tools switch as the person set it for one chat, until a run stores it on the chat. */
export interface ToolsChoice {
  userId: string;
  threadId: string;
  useTools: boolean;
}

export interface WorkspacePageState {
  promptText: string;
  attachments: AttachmentRecord[];
  /** Bumped to reset both file choosers. */
  chooserResetCount: number;
  /** Bumped to move the focus into the prompt field. */
  promptFocusCount: number;
  stickToBottom: boolean;
  thinkingPanelOpen: boolean;
  toolsChoice: ToolsChoice | null;
  setPromptText: (text: string) => void;
  addAttachments: (records: AttachmentRecord[]) => void;
  removeAttachment: (index: number) => void;
  clearComposer: () => void;
  quote: (content: string) => void;
  setStickToBottom: (stick: boolean) => void;
  setThinkingPanelOpen: (open: boolean) => void;
  setToolsChoice: (choice: ToolsChoice) => void;
}

export function quoteOf(content: string): string {
  return content
    .split(/\r\n|\n/)
    .map((line) => `> ${line}`)
    .join("\n");
}

export function withQuote(promptText: string, content: string): string {
  const quote = quoteOf(content);
  return promptText.trim() === "" ? quote : `${promptText.trim()}\n\n${quote}`;
}

export function createWorkspacePageStore() {
  return create<WorkspacePageState>()((set, get) => ({
    promptText: "",
    attachments: [],
    chooserResetCount: 0,
    promptFocusCount: 0,
    stickToBottom: true,
    thinkingPanelOpen: false,
    toolsChoice: null,
    setPromptText: (promptText) => set({ promptText }),
    addAttachments: (records) => set({ attachments: [...get().attachments, ...records] }),
    removeAttachment: (index) => set({ attachments: get().attachments.filter((_, position) => position !== index) }),
    clearComposer: () => set({ promptText: "", attachments: [], chooserResetCount: get().chooserResetCount + 1 }),
    quote: (content) =>
      set({ promptText: withQuote(get().promptText, content), promptFocusCount: get().promptFocusCount + 1 }),
    setStickToBottom: (stickToBottom) => set({ stickToBottom }),
    setThinkingPanelOpen: (thinkingPanelOpen) => set({ thinkingPanelOpen }),
    setToolsChoice: (toolsChoice) => set({ toolsChoice }),
  }));
}

/** Whether the chat's next run uses tools: the person's switch for it, else what the chat's record says. */
export function chatUsesTools(
  choice: ToolsChoice | null,
  chat: { userId: string; threadId: string; record?: { use_tools?: boolean } },
): boolean {
  if (choice && choice.userId === chat.userId && choice.threadId === chat.threadId) return choice.useTools;
  return chat.record?.use_tools === true;
}

export type WorkspacePageStore = ReturnType<typeof createWorkspacePageStore>;

export const WorkspacePageStoreContext = createContext<WorkspacePageStore | null>(null);

export function useWorkspacePageStore<Selected>(select: (state: WorkspacePageState) => Selected): Selected {
  const store = useContext(WorkspacePageStoreContext);
  if (!store) throw new Error("The Workspace page store is missing.");
  return store(select);
}

export function useWorkspacePageStoreApi(): WorkspacePageStore {
  const store = useContext(WorkspacePageStoreContext);
  if (!store) throw new Error("The Workspace page store is missing.");
  return store;
}
