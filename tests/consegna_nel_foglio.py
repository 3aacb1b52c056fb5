#!/usr/bin/env python3
"""A hand-back interrupted at every file call, then each file saved by a real spreadsheet.

    python3 tests/consegna_nel_foglio.py path/to/officina
    python3 tests/consegna_nel_foglio.py path/to/officina --windows officina.exe tieni_aperto.exe

The program hands a car back under strace, killed at each call of each
kind of file-system call in turn; every state that leaves on disk is kept
once. Then each data file of each state is saved as LibreOffice (headless)
really saves it: with the guides' settings, with Standard columns (numbers
and dates read as such), quoting every text cell, in UTF-8, after a value
was corrected, after the car's row was deleted, with its rows sorted; and
with CR LF line breaks, as LibreOffice and Excel on Windows write them.
The program opens each workshop twice. The car is then in exactly one of
the two files, or in at least one and the operator was told which car to
look at; no value that the spreadsheet wrote is lost, and each file keeps
the encoding it was saved in.

With --windows, the Windows program under Wine (its WINEPREFIX made
already) hands the car back instead, while a stand-in spreadsheet holds
the in-repair file, so that it keeps its record as done; each save of
that state is then opened by the Windows program and by the Linux one.

LibreOffice is started once for each pair of import and export settings,
converting every file of that pair in one run. Exits 77 (skipped, for
ctest) when LibreOffice or strace is not installed.
"""

import concurrent.futures
import csv
import io
import os
import shutil
import subprocess
import sys
import tempfile
import time

SALTATO = 77
PIVA = "IT01"
RIPARAZIONE = "inRiparazione.csv"
RIPARATE = "riparate.csv"
INTESTAZIONE = b"Marca;Modello;Alimentazione;Cilindrata;Cavalli;Difetto;Data arrivo;Data uscita\n"

# The car handed back: its fault is its own, so that its rows are found in
# either file whatever a save made of the rest. The others have values a
# spreadsheet takes for numbers and dates, and an accented letter.
DIFETTO = "rumore alla ruota VIA"
IN_RIPARAZIONE = (
    "Fiat;Punto;benzina;1200;VIA001;60;" + DIFETTO + ";12/05/11;1\n"
    "Citro\xebn;C3;diesel;0998;GH456IJ;070;pi\xf9 rumore;13/05/11;0\n"
    "Lancia;Y;gpl;1100;KL012MN;55;freni;01/02/03;1\n").encode("cp1252")
RIPARATE_PRIMA = INTESTAZIONE + "Opel;Corsa;gpl;1000;055;luci \xe8 spente;01/01/11;02/01/11\n".encode("cp1252")
SESSIONE = b"aIT01\nx2VIA001\n01/06/11\nxe"

CHIAMATE = ["openat", "write", "fsync", "close", "rename", "link", "unlink", "ftruncate", "pread64", "newfstatat",
            "flock", "fcntl", "getdents64"]

# Every column as Text (format 2), the language Italian (1040).
COLONNE_TESTO = {RIPARAZIONE: "/".join(f"{c}/2" for c in range(1, 10)),
                 RIPARATE: "/".join(f"{c}/2" for c in range(1, 9))}


class Fallito(Exception):
    pass


def verifica(condizione, messaggio):
    if not condizione:
        raise Fallito(messaggio)


def esegui(programma, cartella, ingresso, prima=()):
    """`programma` is a path, or a command as a list (wine and the Windows program)."""
    ambiente = dict(os.environ, LC_ALL="C", ASAN_OPTIONS="detect_leaks=0", WINEDEBUG="-all")
    comando = list(programma) if isinstance(programma, list) else [programma]
    return subprocess.run(list(prima) + comando, input=ingresso, cwd=cartella, env=ambiente,
                          capture_output=True, timeout=120)


def stato_di(cartella):
    """The workshop's files but the lock, as (name, bytes), sorted."""
    officina = os.path.join(cartella, PIVA)
    return tuple(sorted((nome, open(os.path.join(officina, nome), "rb").read())
                        for nome in os.listdir(officina) if nome != "officina.blocco"))


def prepara(cartella, stato=None):
    officina = os.path.join(cartella, PIVA)
    shutil.rmtree(officina, ignore_errors=True)
    os.makedirs(officina)
    for nome, contenuto in stato or ((RIPARAZIONE, IN_RIPARAZIONE), (RIPARATE, RIPARATE_PRIMA)):
        with open(os.path.join(officina, nome), "wb") as f:
            f.write(contenuto)


def in_parallelo(funzione, elementi):
    """The results of funzione on each element, in order, several at a time."""
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as esecutore:
        return list(esecutore.map(funzione, elementi))


def stati_dopo_le_uccisioni(programma, lavoro):
    """Every state a kill at some file call of the session leaves, once each."""
    def uccisa(chiamata):
        trovati = []
        cartella = os.path.join(lavoro, "uccisa-" + chiamata)
        volta = 1
        while True:
            prepara(cartella)
            finita = esegui(programma, cartella, SESSIONE,
                            ["strace", "-f", "-o", "/dev/null", "-e", f"inject={chiamata}:signal=SIGKILL:when={volta}"])
            if finita.returncode != 128 + 9 and finita.returncode != -9:
                verifica(finita.returncode == 0, f"{chiamata} #{volta}: ended with {finita.returncode}")
                return trovati
            trovati.append((stato_di(cartella), f"a kill at {chiamata} #{volta}"))
            volta += 1
    stati = {}
    uccisioni = 0
    for trovati in in_parallelo(uccisa, CHIAMATE):
        uccisioni += len(trovati)
        for stato, origine in trovati:
            stati.setdefault(stato, origine)
    verifica(uccisioni > 0, "no kill fired")
    return stati, uccisioni


def stato_di_windows(officina_exe, tieni_aperto, lavoro):
    """The Windows program's hand-back while a spreadsheet holds the in-repair file: its record kept as done."""
    cartella = os.path.join(lavoro, "windows")
    crlf = lambda testo: testo.replace(b"\n", b"\r\n")
    prepara(cartella, ((RIPARAZIONE, crlf(IN_RIPARAZIONE)), (RIPARATE, crlf(RIPARATE_PRIMA))))
    ambiente = dict(os.environ, WINEDEBUG="-all")
    tiene = subprocess.Popen(["wine", tieni_aperto, PIVA + "\\" + RIPARAZIONE], cwd=cartella, env=ambiente,
                             stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    try:
        verifica(tiene.stdout.readline().strip() == b"aperto", "the stand-in spreadsheet could not hold the file")
        consegna = esegui(["wine", officina_exe], cartella, SESSIONE)
        verifica(consegna.returncode == 0 and b"Auto consegnata!!" in consegna.stdout, repr(consegna))
    finally:
        tiene.stdin.close()
        tiene.wait(timeout=120)
    stato = stato_di(cartella)
    verifica(any(nome == RIPARAZIONE + ".consegnata" for nome, _ in stato), f"no record kept as done: {stato!r}")
    return {stato: "the Windows program's rewrite refused"}


# ------------------------------------------------------------- the saves

def codifica_di(contenuto):
    if contenuto.startswith(b"\xef\xbb\xbf"):
        return "utf-8-sig"
    try:
        contenuto.decode("utf-8")
        return "utf-8" if any(b >= 0x80 for b in contenuto) else "cp1252"
    except UnicodeDecodeError:
        return "cp1252"


def righe_di(contenuto, separatore=None):
    """The rows as a CSV reader gives them, in the file's encoding and separator."""
    testo = contenuto.decode(codifica_di(contenuto))
    if separatore is None:
        prima = testo.splitlines()[0] if testo else ""
        separatore = next((s for s in ";,\t" if len(prima.split(s)) == 8), ";")
    return [riga for riga in csv.reader(io.StringIO(testo, newline=""), delimiter=separatore) if any(riga)]


def senza_la_riga_dell_auto(contenuto):
    linee = contenuto.split(b"\n")
    return b"\n".join(l for l in linee if DIFETTO.encode() not in l)


def corretto(nome, contenuto):
    # A value of another row put right: the other car's fault, or the
    # delivered car's colour of lights.
    if nome == RIPARAZIONE:
        return contenuto.replace(b"freni;01/02/03", b"freni e pastiglie;01/02/03")
    return contenuto.replace(b"Corsa;gpl", b"Corsa;GPL")


def in_ordine(nome, contenuto):
    linee = [l for l in contenuto.split(b"\n") if l]
    testa, corpo = (linee[:1], linee[1:]) if nome == RIPARATE else ([], linee)
    return b"\n".join(testa + sorted(corpo)) + b"\n"


# What each save does: an edit of the text first (as the operator makes it
# in the sheet), then LibreOffice's import and export settings; or, with
# no settings, the bytes changed as a tool changes them.
MODI = {
    "guida": (None, "testo", "59,34,1", False),
    "colonne Standard": (None, "standard", "59,34,1", False),
    "virgolette su ogni cella": (None, "testo", "59,34,1", True),
    "UTF-8": (None, "testo", "59,34,76", False),
    "un valore corretto": (corretto, "testo", "59,34,1", False),
    "la riga dell'auto tolta": (lambda nome, c: senza_la_riga_dell_auto(c), "testo", "59,34,1", False),
    "righe in ordine": (in_ordine, "testo", "59,34,1", False),
    "CR LF": (None, None, None, False),
}


def converti(lavoro, nome, colonne, uscita, virgolette, file):
    """LibreOffice, started once, saves every file given with those settings."""
    entrata = f"CSV:59,34,1,1,{COLONNE_TESTO[nome] if colonne == 'testo' else ''},1040"
    filtro = f"csv:Text - txt - csv (StarCalc):{uscita},1,,1040,{'true' if virgolette else 'false'},true,true"
    # Each run its own profile and folder, so that runs go side by side.
    gruppo = "-".join(str(parte) for parte in (nome, colonne, uscita.replace(",", "."), virgolette))
    profilo = os.path.join(lavoro, "profilo-" + gruppo)
    fuori = os.path.join(lavoro, "salvati-" + gruppo)
    shutil.rmtree(fuori, ignore_errors=True)
    os.makedirs(fuori)
    subprocess.run(["soffice", "-env:UserInstallation=file://" + profilo, "--headless", "--infilter=" + entrata,
                    "--convert-to", filtro, "--outdir", fuori] + file,
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=600)
    salvati = {}
    for percorso in file:
        with open(os.path.join(fuori, os.path.basename(percorso)), "rb") as f:
            salvati[percorso] = f.read()
    return salvati


def casi_salvati(stati, lavoro):
    """Each state with one of its files saved in each way: (what, state, file, its new bytes)."""
    casi = []
    gruppi = {}
    for numero, stato in enumerate(stati):
        contenuti = dict(stato)
        for nome in (RIPARAZIONE, RIPARATE):
            for modo, (modifica, colonne, uscita, virgolette) in MODI.items():
                contenuto = contenuti[nome]
                if colonne is None:
                    casi.append((modo, stato, nome, contenuto.replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")))
                    continue
                if modifica:
                    contenuto = modifica(nome, contenuto)
                percorso = os.path.join(lavoro, "da-salvare", f"{len(casi)}-{nome}")
                os.makedirs(os.path.dirname(percorso), exist_ok=True)
                with open(percorso, "wb") as f:
                    f.write(contenuto)
                gruppi.setdefault((nome, colonne, uscita, virgolette), []).append((len(casi), percorso))
                casi.append((modo, stato, nome, None))
    def salva(gruppo):
        (nome, colonne, uscita, virgolette), file = gruppo
        return file, converti(lavoro, nome, colonne, uscita, virgolette, [p for _, p in file])
    for file, salvati in in_parallelo(salva, list(gruppi.items())):
        for indice, percorso in file:
            modo, stato, nome_, _ = casi[indice]
            casi[indice] = (modo, stato, nome_, salvati[percorso])
    return casi, len(gruppi)


# ------------------------------------------------------------- the checks

def conta_auto(contenuto):
    return sum(DIFETTO in " ".join(riga) for riga in righe_di(contenuto))


def senza_l_auto(righe):
    return [riga for riga in righe if DIFETTO not in " ".join(riga)]


def controlla(programma, cartella, modo, stato, nome, salvato, origine):
    contenuti = dict(stato)
    contenuti[nome] = salvato
    prepara(cartella, contenuti.items())
    errori = b""
    for _ in range(2):
        aperta = esegui(programma, cartella, b"aIT01\nxe")
        verifica(aperta.returncode == 0, f"ended with {aperta.returncode}: {aperta.stderr!r}")
        verifica(b"file non compatibile" not in aperta.stderr, aperta.stderr)
        errori += aperta.stderr
    officina = os.path.join(cartella, PIVA)
    dopo = {n: open(os.path.join(officina, n), "rb").read() for n in (RIPARAZIONE, RIPARATE)}
    presente = conta_auto(dopo[RIPARAZIONE])
    consegnata = conta_auto(dopo[RIPARATE])
    avvisato = b"consegna interrotta" in errori or b"messa da parte" in errori
    chi = "the Windows program" if isinstance(programma, list) else "the Linux program"
    dove = f"{modo}, {nome}, after {origine}, opened by {chi}: in the workshop {presente}, delivered {consegnata}"
    verifica(presente <= 1, dove)
    # Before the hand-back began, or once it was over, no record is left:
    # a car deleted by hand then is the operator's to delete.
    registro = any(n in (RIPARAZIONE + ".consegna", RIPARAZIONE + ".consegnata", RIPARAZIONE + ".annullata")
                   for n, _ in stato)
    if not registro and modo == "la riga dell'auto tolta":
        pass
    elif avvisato:
        verifica(presente + consegnata >= 1 and consegnata <= 2, dove + f", told {errori!r}")
    else:
        verifica(presente + consegnata == 1, dove + f", not told: {errori!r}")
    # Nothing the spreadsheet wrote is lost: every other row keeps the
    # values it saved, and the file keeps its encoding.
    separatore = ";" if nome == RIPARAZIONE else None
    verifica(senza_l_auto(righe_di(dopo[nome], separatore)) == senza_l_auto(righe_di(salvato, separatore)),
             f"{dove}: the rows saved were\n{salvato!r}\nand are now\n{dopo[nome]!r}")
    if codifica_di(salvato) != "cp1252":
        verifica(codifica_di(dopo[nome]) == codifica_di(salvato), f"{dove}: {dopo[nome]!r}")
    # The car deleted by hand is not put back where it was deleted.
    if modo == "la riga dell'auto tolta" and conta_auto(salvato) == 0:
        verifica(conta_auto(dopo[nome]) == 0 or avvisato, dove)
    # The copy of an in-repair file a car was taken out of holds what was saved.
    for copia in os.listdir(officina):
        if copia.startswith("inRiparazione-") and copia.endswith(".csv"):
            verifica(open(os.path.join(officina, copia), "rb").read() in (salvato, contenuti[RIPARAZIONE]), dove)
    return presente, consegnata, avvisato


def main():
    windows = len(sys.argv) == 5 and sys.argv[2] == "--windows"
    if len(sys.argv) != 2 and not windows:
        sys.exit(__doc__)
    for strumento, pacchetto in (("soffice", "libreoffice-calc-nogui"), ("strace", "strace")):
        if shutil.which(strumento) is None:
            print(f"{strumento} is not installed: apt-get install {pacchetto}")
            return SALTATO
    if subprocess.run(["strace", "-o", "/dev/null", "true"], capture_output=True).returncode != 0:
        print("strace cannot trace here")
        return SALTATO
    programma = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory(prefix="officina-consegna-") as lavoro:
        try:
            inizio = time.monotonic()
            if windows:
                officina_exe, tieni_aperto = (os.path.abspath(a) for a in sys.argv[3:5])
                stati, uccisioni = stato_di_windows(officina_exe, tieni_aperto, lavoro), 0
                programmi = [programma, ["wine", officina_exe]]
            else:
                stati, uccisioni = stati_dopo_le_uccisioni(programma, lavoro)
                programmi = [programma]
            uccise = time.monotonic()
            casi, avvii = casi_salvati(stati, lavoro)
            salvati = time.monotonic()
            prove = [(numero, chi, caso) for numero, caso in enumerate(casi) for chi in programmi]
            def prova(una):
                numero, chi, (modo, stato, nome, salvato) = una
                cartella = os.path.join(lavoro, f"caso-{numero}-{'w' if isinstance(chi, list) else 'l'}")
                return controlla(chi, cartella, modo, stato, nome, salvato, stati[stato])
            esiti = {"in officina": 0, "consegnata": 0, "avvisato": 0}
            for presente, consegnata, avvisato in in_parallelo(prova, prove):
                esiti["in officina"] += presente == 1 and consegnata == 0
                esiti["consegnata"] += presente == 0 and consegnata == 1
                esiti["avvisato"] += avvisato
        except Fallito as errore:
            print(f"FAILED: {errore}")
            return 1
    # Each outcome the matrix is there for was seen.
    verifiche = [esiti["in officina"] > 0, esiti["consegnata"] > 0, esiti["avvisato"] > 0,
                 len(stati) >= (1 if windows else 4)]
    if not all(verifiche):
        print(f"FAILED: the matrix did not reach every outcome: {len(stati)} states, {esiti}")
        return 1
    origine = "the Windows program's rewrite refused" if windows else f"{uccisioni} kills"
    print(f"{origine} in {uccise - inizio:.0f} s left {len(stati)} states; {len(casi)} saves in {avvii} "
          f"runs of LibreOffice in {salvati - uccise:.0f} s, checked in {time.monotonic() - salvati:.0f} s: "
          f"the car stayed {esiti['in officina']} times, was delivered {esiti['consegnata']} times, "
          f"and the operator was told {esiti['avvisato']} times")
    return 0


if __name__ == "__main__":
    sys.exit(main())
