#!/usr/bin/env python3
"""Writes TextTables.cpp, the two built-in text tables, from the texts below.

The texts are written here in plain Unicode; the tables hold them as Windows-1252 bytes,
escaped in the C++ source. {MAKER} and {CHANNEL} stand for the web addresses of Sites.h.
Run with --check to verify that TextTables.cpp is up to date.
"""
import re
import sys
from pathlib import Path

MAKER = "{MAKER}"
CHANNEL = "{CHANNEL}"
P = "\r\n\r\n"  # paragraph break in dialog texts; a lone "\n" breaks a button caption

GAMERULES_EN = P.join([
    "Welcome to the bar! Tonight you are in charge, and the guests are thirsty.",
    "First choose who will tend the bar: Lunetta or Grumbo. Pick with the LEFT and RIGHT arrow "
    "keys and press SPACE to start.",
    "Guests come in and sit down at the three tables. Before you can serve anyone you need a "
    "full glass: go UP from the leftmost table to the bar and hold SPACE to fill it. Go DOWN "
    "again to the drinking area and move from table to table with LEFT and RIGHT.",
    "At a table, hold SPACE and keep pouring until the guests there are satisfied. They then "
    "drink up, pay a tip and leave. The longer guests have had to wait, the smaller the tip.",
    "Some guests would rather see a show. When they gather at the dance area, go there \u2013 "
    "it can only be reached past the bar, with RIGHT \u2013 and press SPACE to put on a dance "
    "show. A show takes a little while, so keep an eye on the tables, but it pays well.",
    "A day ends when its time has run out. Then there is a short break, and on the next day "
    "guests arrive more often.",
    "Nobody likes to wait too long. A guest who gets tired of waiting walks out, the bar "
    "owner gives you a warning and the tables empty. At the third warning you lose your job "
    "and the game is over.",
    "Want a bigger bar? F11 spreads it over the whole screen, and F11 or ESC brings you back "
    "to the window.",
    "Got a gamepad? It works too: the d-pad or the left stick moves you like the arrow keys, "
    "A is your SPACE – hold it to fill and to pour – Start is ENTER, and Back starts a "
    "new game, just like F1.",
    "Good luck, and keep the glasses full!",
])

GAMERULES_SV = P.join([
    "Välkommen till baren! I kväll är det du som sköter serveringen, och gästerna är "
    "törstiga.",
    "Välj först vem som ska stå i baren: Lunetta eller Grumbo. Välj med piltangenterna "
    "VÄNSTER och HÖGER och tryck på MELLANSLAG för att börja.",
    "Gästerna kommer in och sätter sig vid de tre borden. Innan du kan servera någon behöver "
    "du ett fullt glas: gå UPP från bordet längst till vänster till baren och håll ned "
    "MELLANSLAG för att fylla det. Gå NED igen till borden och flytta dig mellan dem med "
    "VÄNSTER och HÖGER.",
    "Vid ett bord håller du ned MELLANSLAG och häller upp tills gästerna där är nöjda. Då "
    "dricker de ur, ger dricks och går. Ju längre gästerna har fått vänta, desto mindre "
    "dricks.",
    "En del gäster vill hellre se en show. När de samlas vid dansgolvet går du dit \u2013 vägen "
    "dit går bara via baren, med HÖGER \u2013 och trycker på MELLANSLAG för att bjuda på en "
    "dansuppvisning. Den tar en stund, så håll ett öga på borden, men den lönar sig.",
    "En dag är slut när tiden har runnit ut. Sedan blir det en kort paus, och nästa dag "
    "kommer gästerna tätare.",
    "Ingen vill vänta för länge. En gäst som tröttnar på att vänta går sin väg, barägaren ger "
    "dig en varning och borden töms. Vid den tredje varningen förlorar du jobbet och spelet "
    "är slut.",
    "Vill du ha en större bar? Med F11 fyller den hela skärmen, och med F11 eller ESC kommer "
    "du tillbaka till fönstret.",
    "Har du en handkontroll? Den går också bra: styrkorset eller vänster spak flyttar dig som "
    "piltangenterna, A är ditt MELLANSLAG – håll ned den för att fylla och hälla upp – "
    "Start är ENTER, och Back börjar ett nytt spel, precis som F1.",
    "Lycka till, och håll glasen fyllda!",
])

COMPOINFO_EN = ("The competition is open to residents of Sweden only. You can read more about "
                "it at " + MAKER + ".\r\n\r\n\r\n\r\n")

COMPOINFO_SV = P.join([
    "Tävlingen är öppen för alla som är bosatta i Sverige och är medlemmar på " + MAKER +
    ". Medlemskapet är gratis.",
    "Så här deltar du: när ett spel är slut och du har slagit ditt rekord frågar spelet om "
    "du vill registrera poängen. Svara Ja och logga in med ditt användarnamn och lösenord, så "
    "skickas poängen till topplistan. Spelet kopplar upp sig mot Internet av sig självt. Bara "
    "ditt bästa resultat räknas.",
    "Tävlingen pågår i tre månader från den dag spelet släpps. Den som leder topplistan när "
    "tävlingen avslutas vinner ett presentkort från Corvane, och bland alla som har "
    "registrerat en poäng lottas tio biobiljetter ut.",
    "Exakta datum, fullständiga regler och vinnarna hittar du på " + MAKER + ". Vinnarna "
    "meddelas via e-post.",
])

OVUNO_EN = P.join([
    "ovuno makes small games and playful campaigns for companies that want to meet their "
    "customers in a new way. Zavelle was made by ovuno for Corvane and tevelo.",
    "Would you like a game of your own for your company or organisation, or do you have "
    "ideas, questions or feedback about Zavelle? We would love to hear from you!",
    "You will find us at " + MAKER + ".",
])

OVUNO_SV = P.join([
    "ovuno gör små spel och lekfulla kampanjer för företag som vill möta sina kunder på ett "
    "nytt sätt. Zavelle är gjort av ovuno för Corvane och tevelo.",
    "Vill du ha ett eget spel till ditt företag eller din förening, eller har du idéer, "
    "frågor eller synpunkter på Zavelle? Hör gärna av dig!",
    "Du hittar oss på " + MAKER + ".",
])

REG_BODY_EN = ("Score registration is for members of " + MAKER + ". Enter your username (the "
               "e-mail address you signed up with) and your password, then press OK. Not a "
               "member yet? Press New User to sign up for free. The game connects to the "
               "Internet by itself to send your score.")

REG_BODY_SV = ("Registreringen är till för medlemmar på " + MAKER + ". Skriv ditt "
               "användarnamn (e-postadressen du registrerade dig med) och ditt lösenord och "
               "tryck på OK. Inte medlem än? Tryck på Ny användare och bli medlem gratis. "
               "Spelet kopplar upp sig mot Internet av sig självt och skickar din poäng.")

REGOK_BODY_EN = ("Your score has been recorded. Thank you for taking part!\r\n\r\nPress OK to "
                 "open " + MAKER + " and see the high-score list.")

REGOK_BODY_SV = ("Din poäng är registrerad. Tack för att du är med och tävlar!\r\n\r\nTryck på "
                 "OK för att öppna " + MAKER + " och se topplistan.")

SENDGAME_BODY_EN = ("Write your own e-mail address in the first field and your friend's in "
                    "the second, then press Send. The game connects to the Internet by "
                    "itself, and our server mails the game to your friend with you named as "
                    "the sender.")

SENDGAME_BODY_SV = ("Skriv din egen e-postadress i den första rutan och din väns i den andra "
                    "och tryck på Skicka. Spelet kopplar upp sig mot Internet av sig självt, "
                    "och vår server skickar spelet till din vän med dig som avsändare.")

SPONSOR_BODY_EN = ("Would you like to support the competition? Become a sponsor and show your "
                   "company to every player of Zavelle.")
SPONSOR_BODY_SV = ("Vill du stödja tävlingen? Bli sponsor och visa upp ditt företag för alla "
                   "som spelar Zavelle.")
SPONSOR_MORE_BODY_EN = "Read more about sponsoring at " + MAKER + "."
SPONSOR_MORE_BODY_SV = "Läs mer om att bli sponsor på " + MAKER + "."

# The keys in table order, each with its English and Swedish text: the 70 of the original
# tables, then the ones added since.
ENTRIES = [
    ("[txt_info_gamerules_head]", "How to play", "Spelinstruktioner"),
    ("[txt_info_gamerules_body]", GAMERULES_EN, GAMERULES_SV),
    ("[txt_info_compoinfo_head]", "Info about competition", "Tävlingsinformation"),
    ("[txt_info_compoinfo_body]", COMPOINFO_EN, COMPOINFO_SV),
    ("[txt_info_comporules_head]", "Rules of competition", "Tävlingsregler"),
    ("[txt_info_comporules_body]", "", ""),
    ("[txt_info_ovuno_head]", "About " + MAKER, "Om " + MAKER),
    ("[txt_info_ovuno_body]", OVUNO_EN, OVUNO_SV),
    ("[ok]", "OK", "OK"),
    ("[cancel]", "Cancel", "Avbryt"),
    ("[yes]", "Yes", "Ja"),
    ("[no]", "No", "Nej"),
    ("[regquery_head]", "Register your score", "Registrera poäng"),
    ("[regquery_body]",
     "Do you want to register your score and join in the competition? (requires Internet "
     "connection)",
     "Vill du registrera din poäng och vara med och tävla? (kräver Internetanslutning)"),
    ("[reg_head_begin]", "Register your score (", "Registrera din poäng ("),
    ("[reg_head_end]", ")", ")"),
    ("[reg_body]", REG_BODY_EN, REG_BODY_SV),
    ("[reg_newuser_btn]", "New User", "Ny användare"),
    ("[reg_sending_btn]", "Sending...", "Skickar..."),
    ("[reg_again_btn]", "Try again", "Försök igen"),
    ("[reg_user_grp]", "Username (e-mail address)", "Användarnamn (e-postadress)"),
    ("[reg_passwd_grp]", "Password", "Lösenord"),
    ("[regok_head]", "Reg OK", "Tack för din registrering!"),
    ("[regok_body]", REGOK_BODY_EN, REGOK_BODY_SV),
    ("[mnu_game]", "Game", "Spel"),
    ("[mnu_game_new]", "New game (F1)", "Nytt spel (F1)"),
    ("[mnu_game_start]", "Start game (space)", "Starta spel (mellanslag)"),
    ("[mnu_game_quit]", "Quit (Alt+F4)", "Avsluta (Alt+F4)"),
    ("[mnu_info]", "Info", "Info"),
    ("[mnu_info_gamerules]", "How to play", "Spelinstruktioner"),
    ("[mnu_info_compoinfo]", "Info about competition", "Tävlingsinformation"),
    ("[mnu_info_comporules]", "Rules of competition", "Tävlingsregler"),
    ("[mnu_info_ovuno]", "About " + MAKER, "Om " + MAKER),
    ("[mnu_inet]", "Internet", "Internet"),
    ("[mnu_inet_reg]", "Register score", "Registrera poäng"),
    ("[mnu_inet_send]", "Send the game to a friend", "Skicka spelet till en vän"),
    ("[mnu_inet_ovuno]", MAKER, MAKER),
    ("[mnu_inet_client]", "Corvane competition", "Tävla med Corvane"),
    ("[mnu_settings]", "Settings", "Inställningar"),
    ("[mnu_settings_mus_on]", "Music On", "Musik På"),
    ("[mnu_settings_mus_off]", "Music Off", "Musik Av"),
    ("[mnu_settings_sfx_on]", "Sound Fx On", "Ljudeffekter På"),
    ("[mnu_settings_sfx_off]", "Sound Fx Off", "Ljudeffekter Av"),
    ("[mnu_lang]", "Language", "Language"),
    ("[mnu_lang_eng]", "English", "English"),
    ("[mnu_lang_fin]", "Finnish", "Finnish"),
    ("[mnu_lang_swe]", "Swedish", "Swedish"),
    ("[bgrp_gamerules]", "How to play", "Spelinstruktioner"),
    ("[bgrp_compoinfo]", "Info about\ncompetition", "Tävlings-\ninformation"),
    ("[bgrp_comporules]", "Rules of\ncompetition", "Tävlings-\nregler"),
    ("[bgrp_reg]", "Register score", "Registrera poäng"),
    ("[bgrp_send]", "Send the game\nto a friend", "Skicka spelet\ntill en vän"),
    ("[bgrp_ovunowww]", MAKER, MAKER),
    ("[bgrp_clientwww]", "Corvane competition", "Tävla med Corvane"),
    ("[sendgame_head]", "Send the game to a friend", "Skicka spelet till en vän"),
    ("[sendgame_body]", SENDGAME_BODY_EN, SENDGAME_BODY_SV),
    ("[sendgame_sender]", "Your e-mail address (sender):", "Din e-postadress (avsändare):"),
    ("[sendgame_recipient]", "Your friend's e-mail address (recipient):",
     "Din väns e-postadress (mottagare):"),
    ("[sendgame_send]", "Send", "Skicka"),
    ("[sent_head]", "The game has been sent", "Spelet är nu skickat"),
    ("[sent_body]", "Do you want to send the game to more friends now?",
     "Vill du skicka spelet till fler vänner nu?"),
    ("[sponsor_head]", "Become a sponsor", "Bli sponsor"),
    ("[sponsor_body]", SPONSOR_BODY_EN, SPONSOR_BODY_SV),
    ("[sponsor_now]", "Yes, now", "Ja, nu"),
    ("[sponsor_more]", "Read more", "Läs mer"),
    ("[sponsor_later]", "Later", "Senare"),
    ("[sponsor_more_body]", SPONSOR_MORE_BODY_EN, SPONSOR_MORE_BODY_SV),
    ("[space_continue]", "Press SPACE to continue", "Tryck på MELLANSLAG för att fortsätta"),
    ("[choose_team]", "Choose your bartender", "Välj din bartender"),
    ("[bgrp_clientwww2]", CHANNEL, CHANNEL),
    # Added after the 70: why a score registration did not get through ({seconds} is
    # replaced by the time allowed).
    ("[reg_fail_unreachable]", "Could not reach the score server.",
     "Kunde inte nå poängservern."),
    ("[reg_fail_timeout]", "No answer from the score server within {seconds} s.",
     "Inget svar från poängservern inom {seconds} s."),
    ("[reg_fail_server]", "The score server answered with an error.",
     "Poängservern svarade med ett fel."),
    # Why the server turned a registration down: no such member, or the wrong password.
    ("[reg_fail_member]", "No member with that address.",
     "Ingen medlem med den adressen."),
    ("[reg_fail_password]", "Wrong password.", "Fel lösenord."),
]

KEY_COUNT = 75

# More texts of this program's own (the dialogs that send typed text use them).
OWN_ENTRIES = [
    ("[field_chars_head]", "Characters the game cannot send", "Tecken som spelet inte kan skicka"),
    ("[field_chars_begin]", "The field \u201c", "Fältet \u201d"),
    ("[field_chars_end]",
     "\u201d holds characters that the game cannot send, such as emoji or letters of other "
     "alphabets. Please change them and try again \u2013 nothing has been sent.",
     "\u201d innehåller tecken som spelet inte kan skicka, till exempel emojier eller "
     "bokstäver från andra alfabet. Ändra dem och försök igen \u2013 ingenting har skickats."),
    # The Game menu's full-screen switch.
    ("[mnu_game_fullscreen]", "Full screen (F11)", "Helskärm (F11)"),
    # The interlude after a lost game, drawn in the game's own font (letters, digits, å ä ö).
    ("[gameover_head]", "GAME OVER", "SPELET ÄR SLUT"),
    ("[gameover_money]", "Final money:", "Slutsumma:"),
    # No browser could be started for a web page.
    ("[browser_fail_body]", "Unable to open web browser window",
     "Det gick inte att öppna ett webbläsarfönster"),
    ("[browser_fail_head]", "error", "fel"),
    # After the page to send the game went to the browser: only that page's Send sends it.
    ("[sendpage_head]", "Page opened in the browser", "Sidan är öppnad i webbläsaren"),
    ("[sendpage_body]",
     "The page to send the game has been opened in your web browser; the game goes out when "
     "you press Send there. Do you want to send the game to more friends now?",
     "Sidan för att skicka spelet har öppnats i din webbläsare; spelet skickas när du trycker "
     "på Skicka där. Vill du skicka spelet till fler vänner nu?"),
    # The player cancelled a registration on its way.
    ("[reg_fail_cancelled]", "Sending was cancelled.", "Sändningen avbröts."),
    # Register score with no best score of this run.
    ("[reg_no_best]", "There is no best score to register yet: play a game first.",
     "Det finns ingen bästa poäng att registrera än: spela ett spel först."),
    # After an accepted registration: what the score server made of the record of the game
    # ({why} is one of the reasons below).
    ("[reg_proof_verified]",
     "The score server played your game through again and got the same score: it is listed "
     "among the verified scores.",
     "Poängservern spelade om ditt spel och fick samma poäng: den listas bland de verifierade "
     "poängen."),
    ("[reg_proof_none]",
     "This score server does not check how a score was played: yours is listed among the "
     "unverified scores.",
     "Den här poängservern kontrollerar inte hur en poäng spelades: din listas bland de "
     "overifierade poängen."),
    ("[reg_proof_unanswered]",
     "The score server did not say whether it could check how your score was played: it is "
     "listed among the unverified scores.",
     "Poängservern svarade inte på om den kunde kontrollera hur din poäng spelades: den listas "
     "bland de overifierade poängen."),
    ("[reg_proof_busy]",
     "The score server was too busy to check how your score was played: it is listed among "
     "the unverified scores.",
     "Poängservern hann inte kontrollera hur din poäng spelades: den listas bland de "
     "overifierade poängen."),
    ("[reg_proof_refused]",
     "The score server did not accept the record of your game, so the score is not listed: "
     "{why}",
     "Poängservern godtog inte inspelningen av ditt spel, så poängen listas inte: {why}"),
    ("[reg_why_unreadable]", "the record arrived damaged or could not be read.",
     "inspelningen kom fram skadad eller gick inte att läsa."),
    ("[reg_why_version]", "it was recorded by another version of the game.",
     "den spelades in av en annan version av spelet."),
    ("[reg_why_replay]", "played through again, the game went otherwise than recorded.",
     "när spelet spelades om gick det inte som i inspelningen."),
    ("[reg_why_score]", "played through again, the game did not reach this score.",
     "när spelet spelades om nådde det inte den här poängen."),
    ("[reg_why_time]", "the game took longer than the time it was played in.",
     "spelet tog längre tid än det spelades under."),
    ("[reg_why_limits]", "it is larger than the server can check.",
     "den är större än servern kan kontrollera."),
    ("[reg_why_link]", "it came too late or was sent twice.",
     "den kom för sent eller skickades två gånger."),
    ("[reg_why_ticket]", "the game's ticket from the server did not hold.",
     "spelets biljett från servern höll inte."),
    ("[reg_why_other]", "the server found a fault in it.", "servern hittade ett fel i den."),
]
ALL_ENTRIES = ENTRIES + OWN_ENTRIES

PLACEHOLDERS = {MAKER: "ZAVELLE_MAKER_SITE", CHANNEL: "ZAVELLE_CHANNEL_SITE"}
NAMED_ESCAPES = {"\r": "\\r", "\n": "\\n", "\t": "\\t", '"': '\\"', "\\": "\\\\"}


def escape(segment):
    """One C++ string literal (or more) holding `segment` as Windows-1252 bytes."""
    out = ""
    for i, ch in enumerate(segment):
        byte = ch.encode("cp1252")[0]
        if ch in NAMED_ESCAPES:
            out += NAMED_ESCAPES[ch]
        elif 0x20 <= byte < 0x7F:
            out += ch
        else:
            out += "\\x%02X" % byte
            # A hex escape would swallow a following hex digit: end the literal there.
            if i + 1 < len(segment) and segment[i + 1] in "0123456789abcdefABCDEF":
                out += '" "'
    return '"' + out + '"'


def segments(text, width=76):
    """Split a text into source-line-sized pieces: after each line feed, then at spaces."""
    pieces = []
    for part in re.split(r"(?<=\n)", text):
        while len(part) > width:
            cut = part.rfind(" ", 0, width) + 1 or width
            pieces.append(part[:cut])
            part = part[cut:]
        if part:
            pieces.append(part)
    return pieces


def text_source(text):
    """C++ source pieces for one text: literals and the web address macros."""
    out = []
    rest = text
    while rest:
        hits = [(rest.find(p), p) for p in PLACEHOLDERS if p in rest]
        if not hits:
            out += [escape(s) for s in segments(rest)]
            break
        at, p = min(hits)
        if at:
            out += [escape(s) for s in segments(rest[:at])]
        out.append(PLACEHOLDERS[p])
        rest = rest[at + len(p):]
    return out


def table_source(name, column):
    lines = ["const char %s[] =" % name]
    for entry in ALL_ENTRIES:
        key, text = entry[0], entry[column]
        pieces = text_source(text)
        head = '    "|key|' + key + '|str|"'
        if len(pieces) == 1 and len(head) + len(pieces[0]) < 98:
            lines.append(head + " " + pieces[0])
            continue
        lines.append(head)
        line = ""
        for piece in pieces:
            if line and len(line) + len(piece) > 90:
                lines.append("        " + line.rstrip())
                line = ""
            line += piece + " "
            if piece.endswith('\\n"') or len(line) > 60:
                lines.append("        " + line.rstrip())
                line = ""
        if line:
            lines.append("        " + line.rstrip())
    lines[-1] += ";"
    return "\n".join(lines)


def generate():
    assert len(ENTRIES) == KEY_COUNT, len(ENTRIES)
    assert len({e[0] for e in ALL_ENTRIES}) == len(ALL_ENTRIES), "duplicate key"
    for key, en, sv in ALL_ENTRIES:
        for text in (en, sv):
            assert "|key|" not in text and "|str|" not in text, key
            text.encode("cp1252")  # every character must exist in Windows-1252
    return "\n".join([
        "// Generated by make_tables.py from the texts written there; edit those, then run it.",
        "// Both tables: \"|key|\" key \"|str|\" text, the %d keys and then the program's own,"
        % KEY_COUNT,
        "// in the same order, Windows-1252.",
        '#include "text/Sites.h"',
        '#include "text/TextTable.h"',
        "",
        "namespace zavelle::text {",
        "",
        "// clang-format off",
        table_source("englishTable", 1),
        "",
        table_source("swedishTable", 2),
        "// clang-format on",
        "",
        "const char* const textTables[2] = {englishTable, swedishTable};",
        "",
        "}  // namespace zavelle::text",
        "",
    ])


def main():
    out = Path(__file__).with_name("TextTables.cpp")
    source = generate()
    if "--check" in sys.argv[1:]:
        if not out.exists() or out.read_text(encoding="ascii") != source:
            print("TextTables.cpp is out of date: run src/text/make_tables.py", file=sys.stderr)
            return 1
        return 0
    out.write_text(source, encoding="ascii")
    return 0


if __name__ == "__main__":
    sys.exit(main())
