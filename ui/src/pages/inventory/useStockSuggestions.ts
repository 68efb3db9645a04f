import { useEffect, useMemo, useRef, useState } from 'react';
import { failure_text, send_request } from '../../bridge/host';
import {
  INVENTORY_CHOICES_SETTING,
  merge_inventory_choices,
  read_inventory_choices,
  type InventoryChoices,
} from '../../lib/choices/inventoryChoices';

const BUILT_IN: Partial<InventoryChoices> = { locations: ['Main store'], materials: ['steel', 'wood', 'generic'] };

/**
 * The values offered when stock is typed: the saved catalog first, then the values the lots
 * already use (read again whenever `reload` changes), then the built-in defaults.
 */
export function useStockSuggestions(reload: number, onError: (message: string) => void): InventoryChoices {
  const [saved, setSaved] = useState<InventoryChoices | null>(null);
  const [inUse, setInUse] = useState<InventoryChoices | null>(null);
  const report = useRef(onError);
  report.current = onError;

  useEffect(() => {
    let current = true;
    send_request<Record<string, unknown>>({ type: 'settings' }).then(
      (settings) => {
        if (current) setSaved(read_inventory_choices(settings?.[INVENTORY_CHOICES_SETTING]));
      },
      (failure) => {
        if (current) report.current(failure_text(failure));
      },
    );
    return () => {
      current = false;
    };
  }, []);

  useEffect(() => {
    let current = true;
    send_request({ type: 'inventory_options' }).then(
      (options) => {
        if (current) setInUse(read_inventory_choices(options));
      },
      (failure) => {
        if (current) report.current(failure_text(failure));
      },
    );
    return () => {
      current = false;
    };
  }, [reload]);

  return useMemo(() => merge_inventory_choices(saved ?? {}, inUse ?? {}, BUILT_IN), [saved, inUse]);
}
