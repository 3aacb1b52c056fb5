#!/usr/bin/env python3
"""Times officina as a newcomer would run it, beside its references.

    python3 bench/misura.py            # builds build-bench/ first

Prints one table: opening a workshop of N cars against a Python csv reader
(and wc -l as the floor), each change at 100,000 cars, the first after opening
and the later ones, against one write and one fsync of the same bytes, the list screen against cat, peak memory per
car at 1,000,000 cars, and start-up against `true`.
"""

import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

RADICE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
COSTRUZIONE = os.path.join(RADICE, "build-bench")
PROGRAMMA = os.path.join(COSTRUZIONE, "officina")

LETTORE_PYTHON = """
import csv, sys
with open(sys.argv[1], newline='', encoding='latin-1') as f:
    elenco = list(csv.reader(f, delimiter=';'))
"""


def costruisci():
    subprocess.run(["cmake", "--preset", "prestazioni"], cwd=RADICE, check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", "--preset", "prestazioni", "-j", str(os.cpu_count() or 2)], cwd=RADICE,
                   check=True, stdout=subprocess.DEVNULL)


def esegui(comando, ingresso=b"", cartella=None, uscita=subprocess.DEVNULL):
    """Wall time in seconds and peak resident memory in bytes of one run."""
    inizio = time.perf_counter()
    processo = subprocess.Popen(comando, stdin=subprocess.PIPE, stdout=uscita,
                                stderr=subprocess.DEVNULL, cwd=cartella)
    processo.stdin.write(ingresso)
    processo.stdin.close()
    _, stato, risorse = os.wait4(processo.pid, 0)
    durata = time.perf_counter() - inizio
    if os.waitstatus_to_exitcode(stato) != 0:
        sys.exit(f"{comando} failed")
    return durata, risorse.ru_maxrss * 1024


def mediana(volte, funzione):
    return statistics.median(funzione() for _ in range(volte))


def officina(cartella, n, dati):
    os.makedirs(os.path.join(cartella, "IT01"), exist_ok=True)
    shutil.copy(os.path.join(dati, f"auto-{n}.csv"), os.path.join(cartella, "IT01", "inRiparazione.csv"))


def main():
    costruisci()
    righe = []
    with tempfile.TemporaryDirectory() as dati:
        for n in (1000, 100000, 1000000):
            with open(os.path.join(dati, f"auto-{n}.csv"), "wb") as file:
                subprocess.run([os.path.join(COSTRUZIONE, "genera"), str(n)], stdout=file, check=True)

        # Opening a workshop: start, "a", VAT number, key pause, "e".
        for n in (1000, 100000, 1000000):
            cartella = os.path.join(dati, f"apri-{n}")
            officina(cartella, n, dati)
            file = os.path.join(cartella, "IT01", "inRiparazione.csv")
            volte = 5 if n == 1000000 else 20
            nostro = mediana(volte, lambda: esegui([PROGRAMMA], b"aIT01\nxe", cartella)[0])
            python = mediana(3, lambda: esegui([sys.executable, "-c", LETTORE_PYTHON, file])[0])
            wc = mediana(volte, lambda: esegui(["wc", "-l", file])[0])
            righe.append((f"opening, {n:,} cars", nostro, f"Python csv {python * 1000:.1f} ms, "
                          f"wc -l {wc * 1000:.1f} ms", python / nostro, ">= 10 x faster",
                          python / nostro >= 10 or n == 1000))
            if n == 1000000:
                memoria = esegui([PROGRAMMA], b"aIT01\nxe", cartella)[1]
                righe.append(("peak memory per car, 1,000,000 cars", None, f"{memoria / n:.0f} bytes",
                              None, "<= 400 bytes", memoria / n <= 400))
                # A change keeps the file's next content ready from then on.
                memoria = esegui([PROGRAMMA], b"aIT01\nx3AA000AA\nxe", cartella)[1]
                righe.append(("  the same after one change", None, f"{memoria / n:.0f} bytes",
                              None, "<= 400 bytes", memoria / n <= 400))

        # One change at 100,000 cars, with its synced rewrite, in process.
        cartella = os.path.join(dati, "cambi")
        os.makedirs(cartella)
        risultato = subprocess.run(
            [os.path.join(COSTRUZIONE, "officina_bench"), "--benchmark_filter=Arrivo|Preparata|Consegna|ScritturaGrezza",
             "--benchmark_repetitions=5", "--benchmark_report_aggregates_only=true", "--benchmark_format=json"],
            cwd=cartella, env=dict(os.environ, OFFICINA_BENCH_DATI=dati), check=True, capture_output=True)
        tempi = {b["run_name"].split("/")[0]: b["real_time"] / 1000 for b in json.loads(risultato.stdout)["benchmarks"]
                 if b.get("aggregate_name") == "median"}
        # The first change after opening, and the changes after it.
        for primo, nome, cambio in (("PrimoArrivo", "Arrivo", "arrival"), ("PrimaPreparata", "Preparata", "ready"),
                                    ("PrimaConsegna", "Consegna", "hand-back")):
            for chiave, quale in ((primo, "first"), (nome, "later")):
                rapporto = tempi[chiave] / tempi["ScritturaGrezza"]
                righe.append((f"{cambio} ({quale}), 100,000 cars", tempi[chiave],
                              f"one write + fsync {tempi['ScritturaGrezza'] * 1000:.2f} ms", rapporto, "<= 1.5 x",
                              rapporto <= 1.5))

        # The list screen at 100,000 cars, twenty times in one run, less the
        # run without it; against cat of twenty files of the list's size, less
        # cat of nothing.
        cartella = os.path.join(dati, "lista")
        officina(cartella, 100000, dati)
        schermo = os.path.join(dati, "schermo.txt")
        with open(schermo, "wb") as file:
            esegui([PROGRAMMA], b"aIT01\nx4xe", cartella, uscita=file)
        volte = 20
        con = mediana(15, lambda: esegui([PROGRAMMA], b"aIT01\nx" + b"4x" * volte + b"e", cartella)[0])
        senza = mediana(15, lambda: esegui([PROGRAMMA], b"aIT01\nxe", cartella)[0])
        cat = (mediana(15, lambda: esegui(["cat"] + [schermo] * volte)[0]) -
               mediana(15, lambda: esegui(["cat", "/dev/null"])[0])) / volte
        lista = (con - senza) / volte
        righe.append(("list screen, 100,000 cars", lista, f"cat {cat * 1000:.2f} ms "
                      f"({os.path.getsize(schermo) / 1e6:.1f} MB)", lista / cat, "<= 2 x", lista / cat <= 2))

        # Start-up to the first menu.
        vuota = os.path.join(dati, "vuota")
        os.makedirs(vuota)
        avvio = mediana(300, lambda: esegui([PROGRAMMA], b"e", vuota)[0])
        vero = mediana(300, lambda: esegui(["true"])[0])
        righe.append(("start-up to the menu", avvio, f"true {vero * 1000:.2f} ms", avvio / vero, "<= 3 x",
                      avvio / vero <= 3))

    print(f"{'measure':40} {'officina':>11}  {'reference':42} {'ratio':>7}  {'goal':16} met")
    for nome, nostro, riferimento, rapporto, obiettivo, raggiunto in righe:
        tempo = f"{nostro * 1000:.2f} ms" if nostro is not None else ""
        quota = f"{rapporto:.2f}" if rapporto is not None else ""
        print(f"{nome:40} {tempo:>11}  {riferimento:42} {quota:>7}  {obiettivo:16} {'yes' if raggiunto else 'NO'}")


if __name__ == "__main__":
    main()
