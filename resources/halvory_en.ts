<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="de">
<context>
    <name></name>
    <message id="%d Minuten">
        <source></source>
        <translation>%d minutes</translation>
    </message>
    <message id="1 Minute">
        <source></source>
        <translation>1 minute</translation>
    </message>
    <message id="Ab wie viel freiem Speicher (in GB) soll gewarnt werden?">
        <source></source>
        <translation>At how much free space (in GB) should Halvory warn you?</translation>
    </message>
    <message id="Abbrechen">
        <source></source>
        <translation>Cancel</translation>
    </message>
    <message id="Bei Anmeldung starten">
        <source></source>
        <translation>Start at login</translation>
    </message>
    <message id="Bitte zwei positive Zahlen eingeben – der rote Wert muss kleiner sein als der gelbe.">
        <source></source>
        <translation>Please enter two positive numbers – the red value must be smaller than the yellow one.</translation>
    </message>
    <message id="Freien Speicher in der Menüleiste zeigen">
        <source></source>
        <translation>Show free space in the menu bar</translation>
    </message>
    <message id="Halvory beenden">
        <source></source>
        <translation>Quit Halvory</translation>
    </message>
    <message id="Jetzt prüfen">
        <source></source>
        <translation>Check now</translation>
    </message>
    <message id="OK">
        <source></source>
        <translation>OK</translation>
    </message>
    <message id="Prüfintervall">
        <source></source>
        <translation>Check interval</translation>
    </message>
    <message id="SSD-Speicher">
        <source></source>
        <translation>SSD storage</translation>
    </message>
    <message id="Schwellenwerte ändern …">
        <source></source>
        <translation>Change thresholds …</translation>
    </message>
    <message id="Schwellenwerte">
        <source></source>
        <translation>Thresholds</translation>
    </message>
    <message id="Sichern">
        <source></source>
        <translation>Save</translation>
    </message>
    <message id="Speicher freigeben …">
        <source></source>
        <translation>Free up space …</translation>
    </message>
    <message id="Speicher verwalten …">
        <source></source>
        <translation>Manage storage …</translation>
    </message>
    <message id="Ungültige Werte">
        <source></source>
        <translation>Invalid values</translation>
    </message>
    <message id="Warnung">
        <source></source>
        <translation>Warning</translation>
    </message>
    <message id="Warnung: Gelb &lt; %@ · Rot &lt; %@">
        <source></source>
        <translation>Warning: yellow &lt; %@ · red &lt; %@</translation>
    </message>
    <message id="🔴 Rote Warnung unter:">
        <source></source>
        <translation>🔴 Red warning below:</translation>
    </message>
    <message id="🟡 Gelbe Warnung unter:">
        <source></source>
        <translation>🟡 Yellow warning below:</translation>
    </message>
    <message id="Halvory – %@ frei">
        <source></source>
        <translation>Halvory – %@ free</translation>
    </message>
    <message id="Frei: %@ von %@">
        <source></source>
        <translation>Free: %@ of %@</translation>
    </message>
    <message id="Frei auf %@: %@ von %@">
        <source></source>
        <translation>Free on %@: %@ of %@</translation>
    </message>
    <message id="Zusätzlich bereinigbar: %@">
        <source></source>
        <translation>Additionally purgeable: %@</translation>
    </message>
    <message id="🔴 SSD fast voll!">
        <source></source>
        <translation>🔴 SSD almost full!</translation>
    </message>
    <message id="Nur noch %@ frei (unter %@). Bitte dringend Speicher freigeben.">
        <source></source>
        <translation>Only %@ free (below %@). Please free up space urgently.</translation>
    </message>
    <message id="🟡 SSD-Speicher wird knapp">
        <source></source>
        <translation>🟡 SSD space is running low</translation>
    </message>
    <message id="Noch %@ frei (unter %@).">
        <source></source>
        <translation>%@ free (below %@).</translation>
    </message>
    <message id="App-Caches">
        <source></source>
        <translation>App caches</translation>
    </message>
    <message id="Zwischenspeicher von Programmen. Sie werden bei Bedarf neu angelegt.">
        <source></source>
        <translation>Temporary data of applications. It is created again when needed.</translation>
    </message>
    <message id="Protokolldateien">
        <source></source>
        <translation>Log files</translation>
    </message>
    <message id="Alte Log-Dateien von Programmen.">
        <source></source>
        <translation>Old log files of applications.</translation>
    </message>
    <message id="Entwickler-Caches">
        <source></source>
        <translation>Developer caches</translation>
    </message>
    <message id="Heruntergeladene Pakete von npm, Cargo und Gradle. Werden beim nächsten Build neu geladen.">
        <source></source>
        <translation>Packages downloaded by npm, Cargo and Gradle. They are downloaded again by the next build.</translation>
    </message>
    <message id="Xcode-Build-Daten">
        <source></source>
        <translation>Xcode build data</translation>
    </message>
    <message id="Zwischenergebnisse von Xcode-Builds. Der nächste Build dauert etwas länger.">
        <source></source>
        <translation>Intermediate results of Xcode builds. The next build takes a little longer.</translation>
    </message>
    <message id="Nicht mehr nutzbare Simulatoren">
        <source></source>
        <translation>Unusable simulators</translation>
    </message>
    <message id="iOS-Simulatoren, deren iOS-Version nicht mehr installiert ist.">
        <source></source>
        <translation>iOS simulators whose iOS version is no longer installed.</translation>
    </message>
    <message id="iOS-Geräte-Support">
        <source></source>
        <translation>iOS device support</translation>
    </message>
    <message id="Symboldateien für angeschlossene iPhones/iPads. Xcode legt sie beim nächsten Anschließen neu an (dauert einige Minuten).">
        <source></source>
        <translation>Symbol files for connected iPhones/iPads. Xcode creates them again the next time a device is connected (takes a few minutes).</translation>
    </message>
    <message id="iCloud-Drive-Dateien auslagern">
        <source></source>
        <translation>Offload iCloud Drive files</translation>
    </message>
    <message id="Lokale Kopien von Dateien, die seit %d Tagen nicht geöffnet wurden. Sie bleiben in iCloud und werden beim Öffnen wieder geladen.">
        <source></source>
        <translation>Local copies of files that have not been opened for %d days. They stay in iCloud and are downloaded again when opened.</translation>
    </message>
    <message id="Papierkorb leeren">
        <source></source>
        <translation>Empty Trash</translation>
    </message>
    <message id="Löscht die Dateien im Papierkorb endgültig.">
        <source></source>
        <translation>Deletes the files in the Trash for good.</translation>
    </message>
    <message id="Speicher freigeben">
        <source></source>
        <translation>Free up space</translation>
    </message>
    <message id="Wähle aus, was entfernt werden soll. Deine eigenen Dokumente, Fotos und Musik bleiben unangetastet.">
        <source></source>
        <translation>Choose what should be removed. Your own documents, photos and music stay untouched.</translation>
    </message>
    <message id="wird berechnet …">
        <source></source>
        <translation>calculating …</translation>
    </message>
    <message id="Größe unbekannt">
        <source></source>
        <translation>Size unknown</translation>
    </message>
    <message id="Ausgewählt: ca. %@">
        <source></source>
        <translation>Selected: about %@</translation>
    </message>
    <message id="Ausgewähltes freigeben">
        <source></source>
        <translation>Free up selected</translation>
    </message>
    <message id="Papierkorb endgültig leeren?">
        <source></source>
        <translation>Empty the Trash for good?</translation>
    </message>
    <message id="Die Dateien im Papierkorb lassen sich danach nicht wiederherstellen.">
        <source></source>
        <translation>The files in the Trash cannot be restored afterwards.</translation>
    </message>
    <message id="Freigeben">
        <source></source>
        <translation>Free up</translation>
    </message>
    <message id="Wird freigegeben …">
        <source></source>
        <translation>Freeing up …</translation>
    </message>
    <message id="Fertig – jetzt %@ frei (+%@).">
        <source></source>
        <translation>Done – now %@ free (+%@).</translation>
    </message>
    <message id="Nicht vollständig bereinigt: %@">
        <source></source>
        <translation>Not fully cleaned: %@</translation>
    </message>
    <message id="%@ (%d übersprungen)">
        <source></source>
        <translation>%@ (%d skipped)</translation>
    </message>
    <message id="Das Auslagern aus iCloud Drive kann noch einige Minuten nachwirken.">
        <source></source>
        <translation>Offloading from iCloud Drive may take a few more minutes to take effect.</translation>
    </message>
    <message id="Start bei Anmeldung konnte nicht geändert werden">
        <source></source>
        <translation>Start at login could not be changed</translation>
    </message>
    <message id="Der Autostart-Eintrag „%@“ konnte nicht geschrieben werden: %@">
        <source></source>
        <translation>The autostart entry “%@” could not be written: %@</translation>
    </message>
    <message id="Der Autostart-Eintrag „%@“ konnte nicht entfernt werden: %@">
        <source></source>
        <translation>The autostart entry “%@” could not be removed: %@</translation>
    </message>
    <message id="Diese Hilfe zeigen und beenden.">
        <source></source>
        <translation>Show this help and exit.</translation>
    </message>
    <message id="Die Version zeigen und beenden.">
        <source></source>
        <translation>Show the version and exit.</translation>
    </message>
    <message id="Aufruf: %@ [Optionen]">
        <source></source>
        <translation>Usage: %@ [options]</translation>
    </message>
    <message id="Zeigt im Infobereich, wie viel Platz auf dem Startvolume frei ist, und warnt, bevor er knapp wird.">
        <source></source>
        <translation>Shows in the system tray how much space is free on the start-up volume, and warns before it runs out.</translation>
    </message>
    <message id="Optionen:">
        <source></source>
        <translation>Options:</translation>
    </message>
    <message id="Unbekannte Option „%@“.">
        <source></source>
        <translation>Unknown option “%@”.</translation>
    </message>
    <message id="Ungültiger Aufruf.">
        <source></source>
        <translation>Invalid command line.</translation>
    </message>
    <message id="Unerwartetes Argument „%@“.">
        <source></source>
        <translation>Unexpected argument “%@”.</translation>
    </message>
    <message id="Halvory läuft ohne Symbol">
        <source></source>
        <translation>Halvory is running without an icon</translation>
    </message>
    <message id="Diese Arbeitsumgebung zeigt keine Statussymbole. Halvory warnt trotzdem, wenn der Speicher knapp wird, und ein Klick auf eine Warnung öffnet „Speicher freigeben“.">
        <source></source>
        <translation>This desktop shows no status icons. Halvory still warns you when space runs low, and a click on a warning opens “Free up space”.</translation>
    </message>
    <message id="Einstellung konnte nicht gesichert werden">
        <source></source>
        <translation>The setting could not be saved</translation>
    </message>
    <message id="An ihrer Stelle steht keine gewöhnliche Datei">
        <source></source>
        <translation>Something other than a regular file stands in its place</translation>
    </message>
    <message id="Der Link führt aus dem persönlichen Ordner hinaus">
        <source></source>
        <translation>The link leads out of the home folder</translation>
    </message>
    <message id="Der Link führt in einen Ordner eines anderen Benutzers">
        <source></source>
        <translation>The link leads into a folder of another user</translation>
    </message>
    <message id="Der Link führt in einen Ordner, in den auch andere schreiben dürfen">
        <source></source>
        <translation>The link leads into a folder that others may write to</translation>
    </message>
    <message id="Der Link führt zu einer Datei eines anderen Benutzers">
        <source></source>
        <translation>The link leads to a file of another user</translation>
    </message>
    <message id="Der Link führt zu keiner gewöhnlichen Datei">
        <source></source>
        <translation>The link does not lead to a regular file</translation>
    </message>
    <message id="Der Ordner gehört einem anderen Benutzer">
        <source></source>
        <translation>The folder belongs to another user</translation>
    </message>
    <message id="Die Datei gehört einem anderen Benutzer">
        <source></source>
        <translation>The file belongs to another user</translation>
    </message>
    <message id="Die Datei „%@“ konnte nicht geschrieben werden: %@. Die Änderung gilt, bis Halvory beendet wird.">
        <source></source>
        <translation>The file “%@” could not be written: %@. The change holds until Halvory quits.</translation>
    </message>
    <message id="Prognose: Gelb in etwa %@">
        <source></source>
        <translation>Forecast: yellow in about %@</translation>
    </message>
    <message id="Prognose: Rot in etwa %@">
        <source></source>
        <translation>Forecast: red in about %@</translation>
    </message>
    <message id="Prognose: voll in etwa %@">
        <source></source>
        <translation>Forecast: full in about %@</translation>
    </message>
    <message id="Prognose: kein Rückgang">
        <source></source>
        <translation>Forecast: no decline</translation>
    </message>
    <message id="Prognose: noch zu wenig Daten">
        <source></source>
        <translation>Forecast: not enough data yet</translation>
    </message>
    <message id="weniger als 1 Stunde">
        <source></source>
        <translation>less than 1 hour</translation>
    </message>
    <message id="1 Stunde">
        <source></source>
        <translation>1 hour</translation>
    </message>
    <message id="%d Stunden">
        <source></source>
        <translation>%d hours</translation>
    </message>
    <message id="%d Tagen">
        <source></source>
        <translation>%d days</translation>
    </message>
    <message id="⏳ Speicher bald knapp">
        <source></source>
        <translation>⏳ Storage running out soon</translation>
    </message>
    <message id="Bei gleichbleibendem Verbrauch sind in etwa %@ weniger als %@ frei.">
        <source></source>
        <translation>At the current rate, in about %@ less than %@ will be free.</translation>
    </message>
    <message id="%@ frei von %@ · Gelb &lt; %@ · Rot &lt; %@ · %@">
        <source></source>
        <translation>%@ free of %@ · yellow &lt; %@ · red &lt; %@ · %@</translation>
    </message>
    <message id="Verlauf">
        <source></source>
        <translation>History</translation>
    </message>
    <message id="24 Stunden">
        <source></source>
        <translation>24 hours</translation>
    </message>
    <message id="7 Tage">
        <source></source>
        <translation>7 days</translation>
    </message>
    <message id="30 Tage">
        <source></source>
        <translation>30 days</translation>
    </message>
    <message id="Gelb">
        <source></source>
        <translation>Yellow</translation>
    </message>
    <message id="Rot">
        <source></source>
        <translation>Red</translation>
    </message>
    <message id="Freier Speicher">
        <source></source>
        <translation>Free space</translation>
    </message>
    <message id="Prognose">
        <source></source>
        <translation>Forecast</translation>
    </message>
    <message id="Bereinigung durch Halvory">
        <source></source>
        <translation>Cleanup by Halvory</translation>
    </message>
    <message id="Der Speicherplatz von %@ kann nicht gelesen werden.">
        <source></source>
        <translation>The storage space of %@ cannot be read.</translation>
    </message>
    <message id="Verlauf …">
        <source></source>
        <translation>History …</translation>
    </message>
    <message id="Den freien Speicher und die Prognose als eine Zeile ausgeben.">
        <source></source>
        <translation>Print the free space and the forecast as one line.</translation>
    </message>
    <message id="Dasselbe als JSON, etwa für ein Waybar-Modul.">
        <source></source>
        <translation>The same as JSON, for a Waybar module for instance.</translation>
    </message>
    <message id="Kein Programm zur Speicheranalyse gefunden">
        <source></source>
        <translation>No disk usage analyzer found</translation>
    </message>
    <message id="„Speicher verwalten …“ öffnet eines dieser Programme: %@. Installiere eines davon über die Paketverwaltung deines Systems.">
        <source></source>
        <translation>“Manage storage …” opens one of these programs: %@. Install one of them with your system’s package manager.</translation>
    </message>
    <message id="Die Ordner jetzt messen und ausgeben, welche am stärksten gewachsen sind.">
        <source></source>
        <translation>Measure the folders now and print which grew most.</translation>
    </message>
    <message id="Dasselbe als JSON.">
        <source></source>
        <translation>The same as JSON.</translation>
    </message>
    <message id="„--json“ gilt nur zusammen mit „--status“ oder „--growth“.">
        <source></source>
        <translation>“--json” goes only with “--status” or “--growth”.</translation>
    </message>
    <message id="„--status“ und „--growth“ gehen nicht zusammen.">
        <source></source>
        <translation>“--status” and “--growth” do not go together.</translation>
    </message>
    <message id="Der Ordner %@ kann nicht gemessen werden.">
        <source></source>
        <translation>The folder %@ cannot be measured.</translation>
    </message>
    <message id="Die Ordnergrößen konnten nicht in %@ gespeichert werden: %@">
        <source></source>
        <translation>The folder sizes could not be saved in %@: %@</translation>
    </message>
    <message id="%d MB">
        <source></source>
        <translation>%d MB</translation>
    </message>
    <message id="seit 1 Minute">
        <source></source>
        <translation>in the last minute</translation>
    </message>
    <message id="seit %d Minuten">
        <source></source>
        <translation>in %d minutes</translation>
    </message>
    <message id="seit %d Stunden">
        <source></source>
        <translation>in %d hours</translation>
    </message>
    <message id="seit gestern">
        <source></source>
        <translation>since yesterday</translation>
    </message>
    <message id="seit %d Tagen">
        <source></source>
        <translation>in %d days</translation>
    </message>
    <message id="%@: +%@ %@, jetzt %@">
        <source></source>
        <translation>%@: +%@ %@, now %@</translation>
    </message>
    <message id="Noch kein Vergleich: Halvory misst die Ordner, sobald der Speicher abnimmt.">
        <source></source>
        <translation>No comparison yet: Halvory measures the folders as soon as free space goes down.</translation>
    </message>
    <message id="Kein Ordner ist %@ gewachsen.">
        <source></source>
        <translation>No folder grew %@.</translation>
    </message>
    <message id="Am stärksten gewachsen: %@ (+%@ %@)">
        <source></source>
        <translation>Grew most: %@ (+%@ %@)</translation>
    </message>
    <message id="Was wächst">
        <source></source>
        <translation>What is growing</translation>
    </message>
    <message id="Im Dateimanager zeigen">
        <source></source>
        <translation>Show in file manager</translation>
    </message>
    <message id="%@ im Dateimanager zeigen">
        <source></source>
        <translation>Show %@ in file manager</translation>
    </message>
</context>
</TS>
