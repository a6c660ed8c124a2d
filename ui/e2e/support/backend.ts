import { randomBytes } from "node:crypto";
import { mkdir, mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { startAnnouncingProgram, startProgram, type RunningProgram } from "./child-process";
import { unusedLoopbackPort } from "./free-port";
import { backendExecutable, requireFile, standInBackendScript, usesStandInBackend } from "./paths";
import { waitUntil } from "./wait-until";

/** What the shell's `backend_runtime` answers: where the backend listens and its token. */
export interface BackendRuntime {
  host: string;
  port: number;
  token: string;
}

export interface RunningBackend {
  runtime: BackendRuntime;
  dataDirectory: string;
  /** Everything the backend logged, kept beside its data (empty with the stand-in). */
  logPath: string;
  stop(): Promise<void>;
}

export interface BackendOptions {
  /** The page's origin, which the backend must allow for CORS. */
  allowedOrigin: string;
  ollamaUrl: string;
  /** Keep using this data directory (a restart); a fresh one otherwise. */
  dataDirectory?: string;
}

const backendReadyDeadlineMs = 30_000;

export async function startBackend(options: BackendOptions): Promise<RunningBackend> {
  const token = randomBytes(24).toString("hex");
  const dataDirectory = options.dataDirectory ?? (await mkdtemp(join(tmpdir(), "kavri-e2e-data-")));
  // The packaged shell's place for the backend's log, below the data root.
  const logPath = join(dataDirectory, "logs", "backend.log");
  await mkdir(dirname(logPath), { recursive: true });
  const { program, port } = usesStandInBackend()
    ? await startStandIn(token, options.allowedOrigin)
    : await startRealBackend(token, dataDirectory, logPath, options);
  const runtime = { host: "127.0.0.1", port, token };
  try {
    await waitForStatus(runtime, program);
  } catch (error) {
    await program.stop();
    throw error;
  }
  return {
    runtime,
    dataDirectory,
    logPath,
    async stop() {
      await program.stop();
      if (!options.dataDirectory) await rm(dataDirectory, { recursive: true, force: true });
    },
  };
}

async function startRealBackend(token: string, dataDirectory: string, logPath: string, options: BackendOptions) {
  const executable = requireFile(backendExecutable, "build the kavri-backend target, or set KAVRI_UI_STAND_IN=1");
  const port = await unusedLoopbackPort();
  const program = startProgram(
    executable,
    ["--host", "127.0.0.1", "--port", String(port)],
    {
      env: {
        ...process.env,
        KAVRI_INSTANCE_TOKEN: token,
        KAVRI_DATA_DIR: dataDirectory,
        KAVRI_ALLOWED_ORIGINS: options.allowedOrigin,
        OLLAMA_HOST: options.ollamaUrl,
      },
    },
    logPath,
  );
  return { program, port };
}

function startStandIn(token: string, allowedOrigin: string) {
  return startAnnouncingProgram(
    process.execPath,
    [standInBackendScript, "--port", "0", "--token", token, "--allowed-origin", allowedOrigin],
    {},
  );
}

async function waitForStatus(runtime: BackendRuntime, program: RunningProgram): Promise<void> {
  await waitUntil(
    "the backend to answer /status",
    async () => {
      if (program.process.exitCode !== null) {
        throw new Error(`the backend ended with ${program.process.exitCode}: ${program.errorOutput()}`);
      }
      const response = await fetch(`http://${runtime.host}:${runtime.port}/status`, {
        headers: { "X-Kavri-Instance-Token": runtime.token },
      });
      if (!response.ok) return undefined;
      // The port opens before the database is upgraded; only a ready backend serves every route.
      const status = (await response.json()) as { startup_phase?: string };
      return status.startup_phase === undefined || status.startup_phase === "ready" ? true : undefined;
    },
    backendReadyDeadlineMs,
  );
}
