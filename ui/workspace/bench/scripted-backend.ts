// A backend that answers only what the Workspace page reads, from a script,
// so that the benchmark measures the interface and nothing else.

import { createServer, type Server, type ServerResponse } from "node:http";

export interface ScriptedChat {
  savedMessages: number;
  answerTokens: number;
  /** Saved messages of a second chat, "long", listed beside the open one. */
  longChatMessages?: number;
}

export interface ScriptedBackend {
  server: Server;
  /** Date.now() when the terminal event was written; 0 before. */
  terminalWrittenAt(): number;
  close(): Promise<void>;
}

function answerJson(response: ServerResponse, body: unknown, status = 200) {
  response.writeHead(status, { "content-type": "application/json", "access-control-allow-origin": "*" });
  response.end(JSON.stringify(body));
}

export function savedHistory(count: number) {
  return Array.from({ length: count }, (_, index) =>
    index % 2 === 0
      ? { role: "user", content: `Question ${index} about \`code\`` }
      : { role: "assistant", content: `Answer ${index}\n\n- point\n- other\n\n\`\`\`ts\nconst x = ${index};\n\`\`\`` },
  );
}

/** Short Markdown answers as the fake Ollama writes them, with a code block now and then. */
export function longHistory(count: number) {
  return Array.from({ length: count }, (_, index) => {
    const turn = Math.floor(index / 2);
    if (index % 2 === 0) return { role: "user", content: `Long question ${turn}` };
    const code = turn % 10 === 0 ? `\n\n\`\`\`python\nprint(${turn})\n\`\`\`` : "";
    return { role: "assistant", content: `Long answer ${turn} with **bold** and \`code\`.${code}` };
  });
}

export async function startScriptedBackend(port: number, chat: ScriptedChat): Promise<ScriptedBackend> {
  const history = savedHistory(chat.savedMessages);
  const long = longHistory(chat.longChatMessages ?? 0);
  let answer = "";
  let completed = false;
  let terminalAt = 0;
  const thread = () => ({
    user_id: "ana",
    thread_id: "main",
    title: "Long chat",
    vude_model: "m",
    temperature: 0.5,
    last_mode: "vude",
    updated_at: "",
    last_prompt: "",
    last_run_id: completed ? "r1" : "",
  });
  const answers: Record<string, () => unknown> = {
    "/status": () => ({ security: {} }),
    "/users": () => [{ user_id: "ana", protection: "none" }],
    "/models": () => ({
      models: ["m"],
      model_details: [{ name: "m", supports_images: false, supports_reasoning: false }],
      ollama_online: true,
      has_local_models: true,
    }),
    "/threads": () =>
      long.length ? [thread(), { ...thread(), thread_id: "long", title: "Long chat", last_run_id: "" }] : [thread()],
    "/threads/long/history": () => long,
    "/threads/long/context": () => ({}),
    "/threads/long/runs": () => [],
    "/threads/main/history": () =>
      completed ? [...history, { role: "user", content: "go" }, { role: "assistant", content: answer }] : history,
    "/threads/main/context": () => ({}),
    "/threads/main/runs": () => [],
    "/runs/r1": () => ({
      run_id: "r1",
      mode: "vude",
      status: completed ? "completed" : "running",
      vude_model: "m",
      started_at: "",
      events: [],
    }),
    "/vude": () => ({ run_id: "r1" }),
  };

  function streamAnswer(response: ServerResponse) {
    response.writeHead(200, { "content-type": "text/event-stream", "access-control-allow-origin": "*" });
    let sent = 0;
    const writeSome = () => {
      while (sent < chat.answerTokens) {
        const text = ` w${sent}`;
        answer += text;
        sent += 1;
        if (!response.write(`data: ${JSON.stringify({ type: "token", payload: { text } })}\n\n`)) {
          response.once("drain", writeSome);
          return;
        }
        // Yield now and then so the writes leave as many network chunks.
        if (sent % 200 === 0) {
          setImmediate(writeSome);
          return;
        }
      }
      completed = true;
      terminalAt = Date.now();
      response.end(`data: ${JSON.stringify({ type: "run_completed", payload: {} })}\n\n`);
    };
    writeSome();
  }

  const server = createServer((request, response) => {
    if (request.method === "OPTIONS") {
      response.writeHead(204, {
        "access-control-allow-origin": "*",
        "access-control-allow-headers": "*",
        "access-control-allow-methods": "*",
      });
      response.end();
      return;
    }
    const path = new URL(request.url ?? "/", "http://127.0.0.1").pathname;
    if (path === "/vude/stream/r1") return streamAnswer(response);
    const answerOf = answers[path];
    if (answerOf) return answerJson(response, answerOf());
    answerJson(response, { detail: "Not scripted." }, 404);
  });
  await new Promise<void>((resolve) => server.listen(port, "127.0.0.1", resolve));
  return {
    server,
    terminalWrittenAt: () => terminalAt,
    close: () => new Promise((resolve) => server.close(() => resolve())),
  };
}
