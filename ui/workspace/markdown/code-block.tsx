import { lazy, Suspense, useEffect, useRef, useState } from "react";
import { Check, Copy } from "lucide-react";
import { useCodeBlockActions } from "./code-block-actions";
import { languageLabel } from "./language-labels";
import "./code-block.css";

const copiedDurationMs = 1200;

// The header and its actions are drawn at once; only the colours wait for the highlighter.
const HighlightedCode = lazy(() => import("./highlighted-code"));

interface CodeBlockProps {
  code: string;
  language: string;
}

function PlainCode({ code }: { code: string }) {
  return <pre className="vude-code-plain">{code}</pre>;
}

export function CodeBlock({ code, language }: CodeBlockProps) {
  const actions = useCodeBlockActions();
  const [copied, setCopied] = useState(false);
  const copiedTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(copiedTimer.current), []);

  async function copy() {
    try {
      await navigator.clipboard.writeText(code);
    } catch {
      return; // The button keeps reading "Copy".
    }
    setCopied(true);
    clearTimeout(copiedTimer.current);
    copiedTimer.current = setTimeout(() => setCopied(false), copiedDurationMs);
  }

  return (
    <div className="vude-code-block">
      <div className="vude-code-header">
        <span className="vude-code-label">{languageLabel(language)}</span>
        <div className="vude-code-actions">
          {actions?.(code, language.toLowerCase())}
          <button type="button" className="vude-code-copy" onClick={copy}>
            {copied ? <Check size={14} aria-hidden /> : <Copy size={14} aria-hidden />}
            {copied ? "Copied" : "Copy"}
          </button>
        </div>
      </div>
      <Suspense fallback={<PlainCode code={code} />}>
        <HighlightedCode code={code} language={language} />
      </Suspense>
    </div>
  );
}
