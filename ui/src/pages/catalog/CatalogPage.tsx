import { X } from 'lucide-react';
import { useEffect, useMemo, useState, type FormEvent } from 'react';
import { failure_text, send_request } from '../../bridge/host';
import {
  INVENTORY_CHOICES_SETTING,
  has_choice,
  merge_inventory_choices,
  read_inventory_choices,
  type ChoiceKey,
  type InventoryChoices,
} from '../../lib/choices/inventoryChoices';
import { grouped } from '../../lib/text/locale';
import { to_lower } from '../../lib/text/unicode';
import { BusyIndicator, EmptyState, ErrorBanner, Pager, SearchBox, SuccessBanner } from '../../widgets';
import { CATEGORIES, CATEGORY_ORDER } from './categories';
import { ImportChoicesDialog } from './ImportChoicesDialog';
import '../page.css';
import './catalog.css';

const PAGE_SIZE = 50;

/** Values holding the search text (any letter case), in the user's alphabetical order. */
function shown_values(values: readonly string[], search: string): string[] {
  const term = to_lower(search);
  const collator = new Intl.Collator();
  return values.filter((value) => to_lower(value).includes(term)).sort(collator.compare);
}

function without(document: InventoryChoices, key: ChoiceKey, value: string): InventoryChoices {
  return { ...document, [key]: document[key].filter((entry) => entry !== value) };
}

export function CatalogPage() {
  const [choices, setChoices] = useState<InventoryChoices | null>(null);
  const [category, setCategory] = useState<ChoiceKey>('grades');
  const [newValue, setNewValue] = useState('');
  const [search, setSearch] = useState('');
  const [offset, setOffset] = useState(0);
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState('');
  const [success, setSuccess] = useState('');
  const [importOpen, setImportOpen] = useState(false);
  const ready = choices !== null;

  useEffect(() => {
    let current = true;
    send_request<Record<string, unknown>>({ type: 'settings' }).then(
      (settings) => {
        if (current) setChoices(read_inventory_choices(settings?.[INVENTORY_CHOICES_SETTING]));
      },
      (failure) => {
        if (current) setError(failure_text(failure));
      },
    );
    return () => {
      current = false;
    };
  }, []);

  const values = useMemo(() => shown_values(choices?.[category] ?? [], search), [choices, category, search]);
  // A removal that empties the last page shows the page before it.
  const lastPage = Math.max(0, Math.floor((values.length - 1) / PAGE_SIZE) * PAGE_SIZE);
  const shownOffset = Math.min(offset, lastPage);
  useEffect(() => {
    if (offset > lastPage) setOffset(lastPage);
  }, [offset, lastPage]);

  function chooseCategory(key: ChoiceKey) {
    setCategory(key);
    setNewValue('');
    setSearch('');
    setOffset(0);
    setSuccess('');
    setError('');
  }

  /** Stores the whole document; the page shows it only once the host has it. */
  async function save(next: InventoryChoices, message: string): Promise<boolean> {
    setSaving(true);
    try {
      await send_request({ type: 'set_setting', key: INVENTORY_CHOICES_SETTING, value: next });
      setChoices(next);
      setSuccess(message);
      setError('');
      return true;
    } catch (failure) {
      setError(failure_text(failure));
      return false;
    } finally {
      setSaving(false);
    }
  }

  async function add(event: FormEvent) {
    event.preventDefault();
    const value = newValue.trim();
    if (!choices || value === '') return;
    if (has_choice(choices[category], value)) {
      setError(failure_text(new Error('That value is already in the saved choices.')));
      return;
    }
    if (await save(merge_inventory_choices(choices, { [category]: [value] }), `Saved ${value}.`)) setNewValue('');
  }

  const { label, singular } = CATEGORIES[category];
  return (
    <section className="page catalog-page">
      <header className="page-head">
        <div>
          <p className="eyebrow">INVENTORY SETUP</p>
          <h1>Material catalog</h1>
          <p className="lead">Manage the choices used when receiving and editing stock.</p>
        </div>
        <div className="page-actions">
          <button
            type="button"
            className="button"
            disabled={saving || !ready}
            onClick={() => {
              setError('');
              setImportOpen(true);
            }}
          >
            Import choices
          </button>
        </div>
      </header>

      <ErrorBanner message={error} onDismiss={() => setError('')} />
      <SuccessBanner message={success} />

      <div className="catalog-tabs" role="tablist" aria-label="Catalog categories">
        {CATEGORY_ORDER.map((key) => (
          <button
            key={key}
            type="button"
            role="tab"
            id={`catalog-tab-${key}`}
            aria-selected={key === category}
            aria-controls="catalog-panel"
            className={key === category ? 'catalog-tab active' : 'catalog-tab'}
            onClick={() => chooseCategory(key)}
          >
            <span>{CATEGORIES[key].label}</span>
            <span className="catalog-count">{grouped(choices?.[key].length ?? 0)}</span>
          </button>
        ))}
      </div>

      <div className="card catalog-panel" role="tabpanel" id="catalog-panel" aria-labelledby={`catalog-tab-${category}`}>
        <div className="catalog-panel-head">
          <div>
            <h2>{label}</h2>
            <p className="muted">{grouped(choices?.[category].length ?? 0)} saved choices</p>
          </div>
          <SearchBox
            value={search}
            placeholder={`Search ${label.toLowerCase()}...`}
            onChange={(value) => {
              setSearch(value);
              setOffset(0);
            }}
          />
        </div>
        <form className="catalog-add" onSubmit={add}>
          <input
            value={newValue}
            aria-label={`New ${singular}`}
            placeholder={`Add ${singular}`}
            onChange={(event) => setNewValue(event.target.value)}
          />
          <button type="submit" className="button primary" disabled={saving || !ready || newValue.trim() === ''}>
            Add {singular}
          </button>
        </form>

        {!ready ? (
          error ? null : <BusyIndicator label="Loading saved choices..." />
        ) : values.length === 0 ? (
          <EmptyState title={search ? 'No matching choices.' : `No saved ${label.toLowerCase()} yet.`} />
        ) : (
          <ul className="catalog-list">
            {values.slice(shownOffset, shownOffset + PAGE_SIZE).map((value) => (
              <li key={value}>
                <span className="catalog-value">{value}</span>
                <button
                  type="button"
                  className="icon-button"
                  aria-label={`Remove ${value} from ${label}`}
                  title="Remove"
                  disabled={saving || !ready}
                  onClick={() => void save(without(choices, category, value), `Removed ${value} from saved choices.`)}
                >
                  <X aria-hidden="true" size={16} />
                </button>
              </li>
            ))}
          </ul>
        )}
        <Pager offset={shownOffset} total={values.length} size={PAGE_SIZE} onChange={setOffset} />
      </div>

      {importOpen && choices ? (
        <ImportChoicesDialog
          saving={saving}
          error={error}
          onError={setError}
          onClose={() => setImportOpen(false)}
          onImport={async (found) => {
            if (await save(merge_inventory_choices(choices, found), 'Inventory choices imported.')) setImportOpen(false);
          }}
        />
      ) : null}
    </section>
  );
}
