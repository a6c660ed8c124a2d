import { queryOptions } from "@tanstack/react-query";
import { request } from "./request";

export interface ModelDetail {
  name: string;
  supports_images: boolean;
  supports_reasoning: boolean;
  /** "none", "boolean" or "levels"; absent counts as "none". */
  reasoning_mode_strategy?: string;
  /** Its capabilities include "tools"; a run offers tools only to such a model. */
  supports_tools?: boolean;
}

/** Answer to GET /models. */
export interface ModelCatalogue {
  /** Installed chat models in the order to offer them; empty entries are ignored. */
  models: string[];
  model_details?: ModelDetail[];
  ollama_online: boolean;
  has_local_models: boolean;
  default_temperature?: number | null;
}

export function listModels(): Promise<ModelCatalogue> {
  return request<ModelCatalogue>("/models");
}

export const modelKeys = {
  all: ["models"] as const,
};

export function modelsQuery() {
  return queryOptions({ queryKey: modelKeys.all, queryFn: listModels });
}
