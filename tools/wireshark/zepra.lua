-- ZEPRA's host link in Wireshark: the approval exchange (DataProcess), the framed exchange
-- (wDataProcess) and the settlement conversations (EDISendDataProcess, EDIRecvDataProcess),
-- each message as a tree, reassembled across TCP segments; and the serial link to the
-- terminal as a tap writes it (zepra-terminal --tap --pcap: link type USER0, a direction
-- byte, 0 from the POS and 1 from the terminal, then the message), protocol "zepra_serial".
--
--   tshark -X lua_script:zepra.lua -o zepra.approval_port:9100 -r shop.pcap -V
--   (or copy it to Wireshark's personal Lua plugins folder, "About Wireshark" > Folders)
--
-- The protocol is "zepra": set its ports in the preferences zepra.approval_port,
-- zepra.framed_port and zepra.settlement_port, or use Decode As (-d tcp.port==9100,zepra),
-- which tells the three apart by how a connection begins.
--
-- Card numbers and track data are masked in every field shown here, by rules that hide
-- more than the library's own masking does (no Luhn check, a track hidden without its
-- expiry date): a support field hidden by mistake costs less than a card number shown.
-- The raw bytes stay in Wireshark's own byte view, as the capture holds them.
--
-- A capture whose bytes were masked before they were written (a tap's pcap) cannot prove a
-- check: a check over bytes whose card digits became '*' is shown as "masked, not checked",
-- never as a mismatch. Such a message is told by a packet comment that holds "card data
-- masked" (the tap's, which also says whether the check of the clear message matched, and
-- writes the check bytes themselves as '*'), or by a mismatching frame whose text holds
-- what masking leaves (six digits, stars, four digits; or a run of sixteen or more stars).

local zepra = Proto("zepra", "ZEPRA card-payment host link")

-- Control bytes of both links.
local STX, ETX, EOT, ENQ, ACK, LF, CR, NAK = 0x02, 0x03, 0x04, 0x05, 0x06, 0x0A, 0x0D, 0x15
local LONGEST_RECEIVE = 1025   -- the library's receive area: a longer message is cut there
local MESSAGE_SIZE = 1024      -- every settlement message, both ways
local RECORD_SIZE = 151        -- a record in a data block: 150 bytes of data and LF
local RECORDS_PER_BLOCK = 6
local MASK = "*"

zepra.prefs.approval_port = Pref.uint("Approval port", 0,
  "TCP port of the approval host (DataProcess); 0: none")
zepra.prefs.framed_port = Pref.uint("Framed port", 0,
  "TCP port of the framed host (wDataProcess); 0: none")
zepra.prefs.settlement_port = Pref.uint("Settlement port", 0,
  "TCP port of the settlement host (EDISendDataProcess, EDIRecvDataProcess); 0: none")

local F = {
  protocol = ProtoField.string("zepra.protocol", "Protocol"),
  direction = ProtoField.string("zepra.direction", "Direction"),
  kind = ProtoField.string("zepra.kind", "Kind"),
  length = ProtoField.uint32("zepra.length", "Length"),
  text = ProtoField.string("zepra.text", "Text (card data masked)"),
  end_byte = ProtoField.string("zepra.end_byte", "Ended by"),
  lost_byte = ProtoField.uint8("zepra.lost_byte", "Byte read and lost", base.HEX),
  leading = ProtoField.uint8("zepra.framed.leading", "Leading byte (outside the check)", base.HEX),
  body_length = ProtoField.uint32("zepra.framed.body_length", "Body length (under the check)"),
  check = ProtoField.uint16("zepra.framed.check", "Check (CRC-16, as sent)", base.HEX),
  check_computed = ProtoField.uint16("zepra.framed.check_computed", "Check computed", base.HEX),
  check_status = ProtoField.string("zepra.framed.check_status", "Check"),
  check_at_tap = ProtoField.string("zepra.framed.check_at_tap",
    "Check of the clear frame, as the tap found it"),
  retry = ProtoField.uint32("zepra.framed.retry", "Retry"),
  prefix = ProtoField.string("zepra.settlement.prefix", "Header prefix"),
  count = ProtoField.uint32("zepra.settlement.count", "Count"),
  count_text = ProtoField.string("zepra.settlement.count_text", "Count (not a number)"),
  record_length = ProtoField.string("zepra.settlement.record_length", "Record length"),
  code = ProtoField.string("zepra.settlement.code", "Message code"),
  kind_letter = ProtoField.string("zepra.settlement.kind_letter", "Kind letter"),
  transfer_spec = ProtoField.string("zepra.settlement.spec", "Transfer name"),
  records = ProtoField.int32("zepra.settlement.records", "Records in the block"),
  record = ProtoField.string("zepra.settlement.record", "Record (card data masked)"),
  record_number = ProtoField.uint32("zepra.settlement.record_number", "Record number in the file"),
  result_code = ProtoField.string("zepra.settlement.result_code", "Result code"),
  result_text = ProtoField.string("zepra.settlement.result_text", "Result text"),
  rest = ProtoField.string("zepra.settlement.rest", "Other bytes (card data masked)"),
}
zepra.fields = {}
for _, field in pairs(F) do table.insert(zepra.fields, field) end

local E = {
  mismatch = ProtoExpert.new("zepra.expert.check_mismatch", "The check does not match the frame",
    expert.group.CHECKSUM, expert.severity.WARN),
  masked = ProtoExpert.new("zepra.expert.check_masked",
    "The capture's bytes were masked: the check cannot be verified",
    expert.group.CHECKSUM, expert.severity.NOTE),
  truncated = ProtoExpert.new("zepra.expert.truncated", "The message is cut short",
    expert.group.MALFORMED, expert.severity.WARN),
  unexpected = ProtoExpert.new("zepra.expert.unexpected", "Not what this side sends here",
    expert.group.PROTOCOL, expert.severity.WARN),
  lost = ProtoExpert.new("zepra.expert.lost_byte",
    "The library reads this byte after 1025 bytes without an end, and drops it",
    expert.group.PROTOCOL, expert.severity.NOTE),
}
zepra.experts = { E.mismatch, E.masked, E.truncated, E.unexpected, E.lost }

local tcp_stream = Field.new("tcp.stream")
local comment_fields = {}
for _, name in ipairs({ "frame.comment", "pkt_comment" }) do
  local ok, field = pcall(Field.new, name)
  if ok then table.insert(comment_fields, field) end
end

---------------------------------------------------------------------------------------------
-- Bit operations on 16-bit values: Lua 5.2's bit32, Wireshark's bit, or Lua 5.3's operators.
local bxor, band, lshift, rshift
do
  local ops = bit32 or bit
  if ops then
    bxor, band, lshift, rshift = ops.bxor, ops.band, ops.lshift, ops.rshift
  else
    bxor = load("return function(a, b) return a ~ b end")()
    band = load("return function(a, b) return a & b end")()
    lshift = load("return function(a, n) return a << n end")()
    rshift = load("return function(a, n) return a >> n end")()
  end
end

-- CRC-16/XMODEM (polynomial 0x1021, start 0, high byte first), by a table of 256.
local crc_table = {}
for byte = 0, 255 do
  local crc = lshift(byte, 8)
  for _ = 1, 8 do
    if band(crc, 0x8000) ~= 0 then
      crc = band(bxor(lshift(crc, 1), 0x1021), 0xFFFF)
    else
      crc = band(lshift(crc, 1), 0xFFFF)
    end
  end
  crc_table[byte] = crc
end

local function crc16(bytes, from, to)  -- over bytes:byte(from .. to)
  local crc = 0
  for i = from, to do
    crc = band(bxor(lshift(crc, 8), crc_table[bxor(rshift(crc, 8), bytes:byte(i))]), 0xFFFF)
  end
  return crc
end

---------------------------------------------------------------------------------------------
-- Card data masking of free text: a Lua string in, the same length out, card digits '*'.

local function is_digit(c) return c ~= nil and c >= 0x30 and c <= 0x39 end
local function is_alnum(c)
  return c ~= nil and (is_digit(c) or (c >= 0x41 and c <= 0x5A) or (c >= 0x61 and c <= 0x7A))
end
local function is_hex(c) return is_digit(c) or (c ~= nil and c >= 0x41 and c <= 0x46) end

local function hide(out, from, to)
  for i = from, to do out[i] = MASK end
end

-- Keeps the first six and the last four digits of [from, to], separators kept.
local function mask_keeping_ends(s, out, from, to)
  local digits = 0
  for i = from, to do if is_digit(s:byte(i)) then digits = digits + 1 end end
  if digits <= 10 then
    hide(out, from, to)  -- too few to keep ends of: nothing of them is shown
    return
  end
  local seen = 0
  for i = from, to do
    if is_digit(s:byte(i)) then
      if seen >= 6 and seen < digits - 4 then out[i] = MASK end
      seen = seen + 1
    end
  end
end

-- Track 2 ("=") and its equivalent ("D"): account, separator and what follows, all hidden.
local function hide_track2(s, out)
  local n = #s
  for at = 1, n do
    local separator = s:byte(at)
    if separator == 0x3D or separator == 0x44 then  -- '=' or 'D'
      local digits_from = at
      while digits_from > 1 and is_digit(s:byte(digits_from - 1)) do digits_from = digits_from - 1 end
      local account_from = at
      if separator == 0x3D then
        while account_from > 1 and is_alnum(s:byte(account_from - 1)) do
          account_from = account_from - 1
        end
      end
      local clear_account = at - digits_from >= 12
      local scrambled_account = at - account_from >= 16
      if clear_account or scrambled_account then
        local from = scrambled_account and account_from or digits_from
        local to = at
        if separator == 0x3D then
          while to < n and is_alnum(s:byte(to + 1)) do to = to + 1 end
        else
          while to < n and is_hex(s:byte(to + 1)) do to = to + 1 end
        end
        hide(out, from, to)
      end
    end
  end
end

-- Track 1: "B", an account of 12 or more digits (spaces allowed), "^", and all after it up
-- to the end of the name's field and the data behind it (or up to a control byte).
local function hide_track1(s, out)
  local n = #s
  for b = 1, n do
    if s:byte(b) == 0x42 then  -- 'B'
      local at, digits = b + 1, 0
      while at <= n and (is_digit(s:byte(at)) or s:byte(at) == 0x20) do
        if is_digit(s:byte(at)) then digits = digits + 1 end
        at = at + 1
      end
      if digits >= 12 and s:byte(at) == 0x5E then  -- '^'
        local to = at
        while to < n and s:byte(to + 1) >= 0x20 and s:byte(to + 1) ~= 0x7F do to = to + 1 end
        hide(out, b, to)
      end
    end
  end
end

-- Runs of digits: 20 or more, or 12 to 19 that are not a zero-padded short number (no card
-- number begins with 0, and one glued behind zeros still leaves 12 digits after them).
local function mask_digit_runs(s, out)
  local n, i = #s, 1
  while i <= n do
    if is_digit(s:byte(i)) then
      local to = i
      while to < n and is_digit(s:byte(to + 1)) do to = to + 1 end
      local length = to - i + 1
      local first_other = i
      while first_other <= to and s:byte(first_other) == 0x30 do first_other = first_other + 1 end
      if length >= 20 or (length >= 12 and to - first_other + 1 >= 12) then
        mask_keeping_ends(s, out, i, to)
      end
      i = to + 1
    else
      i = i + 1
    end
  end
end

-- Numbers written in groups: a group of four digits, then groups of three to six joined by
-- the same single space or dash, 12 digits or more in all.
local function mask_grouped_numbers(s, out)
  local n, i = #s, 1
  while i <= n do
    if is_digit(s:byte(i)) and (i == 1 or not is_digit(s:byte(i - 1))) then
      local to = i
      while to < n and is_digit(s:byte(to + 1)) do to = to + 1 end
      if to - i + 1 == 4 then
        local separator = s:byte(to + 1)
        local digits, chain_end = 4, to
        if separator == 0x20 or separator == 0x2D then
          while s:byte(chain_end + 1) == separator and is_digit(s:byte(chain_end + 2)) do
            local from = chain_end + 2
            local group_end = from
            while group_end < n and is_digit(s:byte(group_end + 1)) do group_end = group_end + 1 end
            local length = group_end - from + 1
            if length < 3 or length > 6 then break end
            digits = digits + length
            chain_end = group_end
          end
        end
        if digits >= 12 then mask_keeping_ends(s, out, i, chain_end) end
        i = chain_end + 1
      else
        i = to + 1
      end
    else
      i = i + 1
    end
  end
end

local function mask_card_data(s)
  local out = {}
  for i = 1, #s do out[i] = s:sub(i, i) end
  hide_track2(s, out)
  hide_track1(s, out)
  -- The digit rules read the text with the tracks hidden, so they see no track's digits.
  local tracks_hidden = table.concat(out)
  mask_digit_runs(tracks_hidden, out)
  mask_grouped_numbers(tracks_hidden, out)
  return table.concat(out)
end

-- What masking leaves of a card number or a track: the sign of a masked capture.
local function holds_masked_card_data(s)
  return s:find("%d%d%d%d%d%d%*+%d%d%d%d") ~= nil or s:find(string.rep("%*", 16)) ~= nil
end

---------------------------------------------------------------------------------------------
-- Readable text: code page 949 shown as text (Hangul syllables and letters; any other byte
-- from 0x80 up as \xHH), control bytes named, a run of four or more of one control byte, or
-- of trailing spaces, summed up. Wireshark's own EUC-KR decoding is not used: some versions
-- drop the last character of a range.

-- KS X 1001 in Unicode, as Lua strings of 3-byte UTF-8 characters: the Hangul letters
-- (0xA4A1 to 0xA4FE) and the 2350 syllables (lead 0xB0 to 0xC8, trail 0xA1 to 0xFE), one
-- line per lead byte. Made with: bytes([lead, trail]).decode("cp949") in Python.
local HANGUL_LETTERS = "ㄱㄲㄳㄴㄵㄶㄷㄸㄹㄺㄻㄼㄽㄾㄿㅀㅁㅂㅃㅄㅅㅆㅇㅈㅉㅊㅋㅌㅍㅎㅏㅐㅑㅒㅓㅔㅕㅖㅗㅘㅙㅚㅛㅜㅝㅞㅟㅠㅡㅢㅣㅤㅥㅦㅧㅨㅩㅪㅫㅬㅭㅮㅯㅰㅱㅲㅳㅴㅵㅶㅷㅸㅹㅺㅻㅼㅽㅾㅿㆀㆁㆂㆃㆄㆅㆆㆇㆈㆉㆊㆋㆌㆍㆎ"
local HANGUL_SYLLABLES = table.concat({
  "가각간갇갈갉갊감갑값갓갔강갖갗같갚갛개객갠갤갬갭갯갰갱갸갹갼걀걋걍걔걘걜거걱건걷걸걺검겁것겄겅겆겉겊겋게겐겔겜겝겟겠겡겨격겪견겯결겸겹겻겼경곁계곈곌곕곗고곡곤곧골곪곬곯곰곱곳공곶과곽관괄괆",
  "괌괍괏광괘괜괠괩괬괭괴괵괸괼굄굅굇굉교굔굘굡굣구국군굳굴굵굶굻굼굽굿궁궂궈궉권궐궜궝궤궷귀귁귄귈귐귑귓규균귤그극근귿글긁금급긋긍긔기긱긴긷길긺김깁깃깅깆깊까깍깎깐깔깖깜깝깟깠깡깥깨깩깬깰깸",
  "깹깻깼깽꺄꺅꺌꺼꺽꺾껀껄껌껍껏껐껑께껙껜껨껫껭껴껸껼꼇꼈꼍꼐꼬꼭꼰꼲꼴꼼꼽꼿꽁꽂꽃꽈꽉꽐꽜꽝꽤꽥꽹꾀꾄꾈꾐꾑꾕꾜꾸꾹꾼꿀꿇꿈꿉꿋꿍꿎꿔꿜꿨꿩꿰꿱꿴꿸뀀뀁뀄뀌뀐뀔뀜뀝뀨끄끅끈끊끌끎끓끔끕끗끙",
  "끝끼끽낀낄낌낍낏낑나낙낚난낟날낡낢남납낫났낭낮낯낱낳내낵낸낼냄냅냇냈냉냐냑냔냘냠냥너넉넋넌널넒넓넘넙넛넜넝넣네넥넨넬넴넵넷넸넹녀녁년녈념녑녔녕녘녜녠노녹논놀놂놈놉놋농높놓놔놘놜놨뇌뇐뇔뇜뇝",
  "뇟뇨뇩뇬뇰뇹뇻뇽누눅눈눋눌눔눕눗눙눠눴눼뉘뉜뉠뉨뉩뉴뉵뉼늄늅늉느늑는늘늙늚늠늡늣능늦늪늬늰늴니닉닌닐닒님닙닛닝닢다닥닦단닫달닭닮닯닳담답닷닸당닺닻닿대댁댄댈댐댑댓댔댕댜더덕덖던덛덜덞덟덤덥",
  "덧덩덫덮데덱덴델뎀뎁뎃뎄뎅뎌뎐뎔뎠뎡뎨뎬도독돈돋돌돎돐돔돕돗동돛돝돠돤돨돼됐되된될됨됩됫됴두둑둔둘둠둡둣둥둬뒀뒈뒝뒤뒨뒬뒵뒷뒹듀듄듈듐듕드득든듣들듦듬듭듯등듸디딕딘딛딜딤딥딧딨딩딪따딱딴딸",
  "땀땁땃땄땅땋때땍땐땔땜땝땟땠땡떠떡떤떨떪떫떰떱떳떴떵떻떼떽뗀뗄뗌뗍뗏뗐뗑뗘뗬또똑똔똘똥똬똴뙈뙤뙨뚜뚝뚠뚤뚫뚬뚱뛔뛰뛴뛸뜀뜁뜅뜨뜩뜬뜯뜰뜸뜹뜻띄띈띌띔띕띠띤띨띰띱띳띵라락란랄람랍랏랐랑랒랖랗",
  "래랙랜랠램랩랫랬랭랴략랸럇량러럭런럴럼럽럿렀렁렇레렉렌렐렘렙렛렝려력련렬렴렵렷렸령례롄롑롓로록론롤롬롭롯롱롸롼뢍뢨뢰뢴뢸룀룁룃룅료룐룔룝룟룡루룩룬룰룸룹룻룽뤄뤘뤠뤼뤽륀륄륌륏륑류륙륜률륨륩",
  "륫륭르륵른를름릅릇릉릊릍릎리릭린릴림립릿링마막만많맏말맑맒맘맙맛망맞맡맣매맥맨맬맴맵맷맸맹맺먀먁먈먕머먹먼멀멂멈멉멋멍멎멓메멕멘멜멤멥멧멨멩며멱면멸몃몄명몇몌모목몫몬몰몲몸몹못몽뫄뫈뫘뫙뫼",
  "묀묄묍묏묑묘묜묠묩묫무묵묶문묻물묽묾뭄뭅뭇뭉뭍뭏뭐뭔뭘뭡뭣뭬뮈뮌뮐뮤뮨뮬뮴뮷므믄믈믐믓미믹민믿밀밂밈밉밋밌밍및밑바박밖밗반받발밝밞밟밤밥밧방밭배백밴밸뱀뱁뱃뱄뱅뱉뱌뱍뱐뱝버벅번벋벌벎범법벗",
  "벙벚베벡벤벧벨벰벱벳벴벵벼벽변별볍볏볐병볕볘볜보복볶본볼봄봅봇봉봐봔봤봬뵀뵈뵉뵌뵐뵘뵙뵤뵨부북분붇불붉붊붐붑붓붕붙붚붜붤붰붸뷔뷕뷘뷜뷩뷰뷴뷸븀븃븅브븍븐블븜븝븟비빅빈빌빎빔빕빗빙빚빛빠빡빤",
  "빨빪빰빱빳빴빵빻빼빽뺀뺄뺌뺍뺏뺐뺑뺘뺙뺨뻐뻑뻔뻗뻘뻠뻣뻤뻥뻬뼁뼈뼉뼘뼙뼛뼜뼝뽀뽁뽄뽈뽐뽑뽕뾔뾰뿅뿌뿍뿐뿔뿜뿟뿡쀼쁑쁘쁜쁠쁨쁩삐삑삔삘삠삡삣삥사삭삯산삳살삵삶삼삽삿샀상샅새색샌샐샘샙샛샜생샤",
  "샥샨샬샴샵샷샹섀섄섈섐섕서석섞섟선섣설섦섧섬섭섯섰성섶세섹센셀셈셉셋셌셍셔셕션셜셤셥셧셨셩셰셴셸솅소속솎손솔솖솜솝솟송솥솨솩솬솰솽쇄쇈쇌쇔쇗쇘쇠쇤쇨쇰쇱쇳쇼쇽숀숄숌숍숏숑수숙순숟술숨숩숫숭",
  "숯숱숲숴쉈쉐쉑쉔쉘쉠쉥쉬쉭쉰쉴쉼쉽쉿슁슈슉슐슘슛슝스슥슨슬슭슴습슷승시식신싣실싫심십싯싱싶싸싹싻싼쌀쌈쌉쌌쌍쌓쌔쌕쌘쌜쌤쌥쌨쌩썅써썩썬썰썲썸썹썼썽쎄쎈쎌쏀쏘쏙쏜쏟쏠쏢쏨쏩쏭쏴쏵쏸쐈쐐쐤쐬쐰",
  "쐴쐼쐽쑈쑤쑥쑨쑬쑴쑵쑹쒀쒔쒜쒸쒼쓩쓰쓱쓴쓸쓺쓿씀씁씌씐씔씜씨씩씬씰씸씹씻씽아악안앉않알앍앎앓암압앗았앙앝앞애액앤앨앰앱앳앴앵야약얀얄얇얌얍얏양얕얗얘얜얠얩어억언얹얻얼얽얾엄업없엇었엉엊엌엎",
  "에엑엔엘엠엡엣엥여역엮연열엶엷염엽엾엿였영옅옆옇예옌옐옘옙옛옜오옥온올옭옮옰옳옴옵옷옹옻와왁완왈왐왑왓왔왕왜왝왠왬왯왱외왹왼욀욈욉욋욍요욕욘욜욤욥욧용우욱운울욹욺움웁웃웅워웍원월웜웝웠웡웨",
  "웩웬웰웸웹웽위윅윈윌윔윕윗윙유육윤율윰윱윳융윷으윽은을읊음읍읏응읒읓읔읕읖읗의읜읠읨읫이익인일읽읾잃임입잇있잉잊잎자작잔잖잗잘잚잠잡잣잤장잦재잭잰잴잼잽잿쟀쟁쟈쟉쟌쟎쟐쟘쟝쟤쟨쟬저적전절젊",
  "점접젓정젖제젝젠젤젬젭젯젱져젼졀졈졉졌졍졔조족존졸졺좀좁좃종좆좇좋좌좍좔좝좟좡좨좼좽죄죈죌죔죕죗죙죠죡죤죵주죽준줄줅줆줌줍줏중줘줬줴쥐쥑쥔쥘쥠쥡쥣쥬쥰쥴쥼즈즉즌즐즘즙즛증지직진짇질짊짐집짓",
  "징짖짙짚짜짝짠짢짤짧짬짭짯짰짱째짹짼쨀쨈쨉쨋쨌쨍쨔쨘쨩쩌쩍쩐쩔쩜쩝쩟쩠쩡쩨쩽쪄쪘쪼쪽쫀쫄쫌쫍쫏쫑쫓쫘쫙쫠쫬쫴쬈쬐쬔쬘쬠쬡쭁쭈쭉쭌쭐쭘쭙쭝쭤쭸쭹쮜쮸쯔쯤쯧쯩찌찍찐찔찜찝찡찢찧차착찬찮찰참찹찻",
  "찼창찾채책챈챌챔챕챗챘챙챠챤챦챨챰챵처척천철첨첩첫첬청체첵첸첼쳄쳅쳇쳉쳐쳔쳤쳬쳰촁초촉촌촐촘촙촛총촤촨촬촹최쵠쵤쵬쵭쵯쵱쵸춈추축춘출춤춥춧충춰췄췌췐취췬췰췸췹췻췽츄츈츌츔츙츠측츤츨츰츱츳층",
  "치칙친칟칠칡침칩칫칭카칵칸칼캄캅캇캉캐캑캔캘캠캡캣캤캥캬캭컁커컥컨컫컬컴컵컷컸컹케켁켄켈켐켑켓켕켜켠켤켬켭켯켰켱켸코콕콘콜콤콥콧콩콰콱콴콸쾀쾅쾌쾡쾨쾰쿄쿠쿡쿤쿨쿰쿱쿳쿵쿼퀀퀄퀑퀘퀭퀴퀵퀸퀼",
  "큄큅큇큉큐큔큘큠크큭큰클큼큽킁키킥킨킬킴킵킷킹타탁탄탈탉탐탑탓탔탕태택탠탤탬탭탯탰탱탸턍터턱턴털턺텀텁텃텄텅테텍텐텔템텝텟텡텨텬텼톄톈토톡톤톨톰톱톳통톺톼퇀퇘퇴퇸툇툉툐투툭툰툴툼툽툿퉁퉈퉜",
  "퉤튀튁튄튈튐튑튕튜튠튤튬튱트특튼튿틀틂틈틉틋틔틘틜틤틥티틱틴틸팀팁팃팅파팍팎판팔팖팜팝팟팠팡팥패팩팬팰팸팹팻팼팽퍄퍅퍼퍽펀펄펌펍펏펐펑페펙펜펠펨펩펫펭펴편펼폄폅폈평폐폘폡폣포폭폰폴폼폽폿퐁",
  "퐈퐝푀푄표푠푤푭푯푸푹푼푿풀풂품풉풋풍풔풩퓌퓐퓔퓜퓟퓨퓬퓰퓸퓻퓽프픈플픔픕픗피픽핀필핌핍핏핑하학한할핥함합핫항해핵핸핼햄햅햇했행햐향허헉헌헐헒험헙헛헝헤헥헨헬헴헵헷헹혀혁현혈혐협혓혔형혜혠",
  "혤혭호혹혼홀홅홈홉홋홍홑화확환활홧황홰홱홴횃횅회획횐횔횝횟횡효횬횰횹횻후훅훈훌훑훔훗훙훠훤훨훰훵훼훽휀휄휑휘휙휜휠휨휩휫휭휴휵휸휼흄흇흉흐흑흔흖흗흘흙흠흡흣흥흩희흰흴흼흽힁히힉힌힐힘힙힛힝",
})

-- The UTF-8 of the KS X 1001 pair lead, trail when it is a Hangul syllable or letter.
local function hangul_cp949(lead, trail)
  if trail == nil or trail < 0xA1 or trail > 0xFE then return nil end
  local index = trail - 0xA1
  if lead == 0xA4 then return HANGUL_LETTERS:sub(index * 3 + 1, index * 3 + 3) end
  if lead >= 0xB0 and lead <= 0xC8 then
    index = (lead - 0xB0) * 94 + index
    return HANGUL_SYLLABLES:sub(index * 3 + 1, index * 3 + 3)
  end
  return nil
end

local CONTROL_NAMES = { [0] = "NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS", "HT",
  "LF", "VT", "FF", "CR", "SO", "SI", "DLE", "DC1", "DC2", "DC3", "DC4", "NAK", "SYN", "ETB",
  "CAN", "EM", "SUB", "ESC", "FS", "GS", "RS", "US" }

local function control_name(byte)
  if byte == 0x7F then return "DEL" end
  return CONTROL_NAMES[byte]
end

-- The text of `range` (a TvbRange of captured bytes), its card data masked; a byte from
-- 0x80 up and the next as `hangul` reads them (code page 949 unless told).
local function readable(range, hangul)
  hangul = hangul or hangul_cp949
  local raw = range:raw()
  local masked = mask_card_data(raw)
  local parts, i, n = {}, 1, #raw
  local last_shown = n
  while last_shown > 0 and raw:byte(last_shown) == 0x20 do last_shown = last_shown - 1 end
  if n - last_shown < 4 then last_shown = n end
  while i <= last_shown do
    local byte = raw:byte(i)
    if masked:byte(i) ~= byte then
      table.insert(parts, MASK)
      i = i + 1
    elseif byte < 0x20 or byte == 0x7F then
      local to = i
      while to < last_shown and raw:byte(to + 1) == byte do to = to + 1 end
      if to - i + 1 >= 4 then
        table.insert(parts, string.format("<%s x%d>", control_name(byte), to - i + 1))
      else
        for _ = i, to do table.insert(parts, "<" .. control_name(byte) .. ">") end
      end
      i = to + 1
    elseif byte >= 0x80 then
      local trail = i < last_shown and masked:byte(i + 1) == raw:byte(i + 1) and raw:byte(i + 1)
      local character = trail and hangul(byte, trail)
      if character then
        table.insert(parts, character)
        i = i + 2
      else
        table.insert(parts, string.format("\\x%02X", byte))
        i = i + 1
      end
    else
      table.insert(parts, masked:sub(i, i))
      i = i + 1
    end
  end
  if last_shown < n then table.insert(parts, string.format(" (and %d spaces)", n - last_shown)) end
  return table.concat(parts)
end

---------------------------------------------------------------------------------------------
-- Conversation state, kept on the first pass in frame order and looked up afterwards, so a
-- message keeps its name when Wireshark dissects it again.

local streams = {}  -- tcp.stream -> { kind =, host_messages =, frames =, received = }
local remembered = {}  -- "frame:offset" -> what the first pass worked out for that message

function zepra.init()
  streams = {}
  remembered = {}
end

local function stream_state(pinfo)
  local field = tcp_stream()
  local key = field and field.value or -1
  local state = streams[key]
  if not state then
    state = { host_messages = 0, frames = 0, naks = 0, received = 0 }
    streams[key] = state
  end
  return state
end

-- `work()` on the first pass, its result kept; the kept result afterwards.
local function once(pinfo, offset, work)
  local key = pinfo.number .. ":" .. offset
  if not pinfo.visited or remembered[key] == nil then remembered[key] = work() end
  return remembered[key]
end

-- Whether a packet comment says the tap masked the bytes; and then what the tap found of
-- the check of the clear message: "matches", "does not match", or nil when it does not say.
local function capture_says_masked()
  for _, field in ipairs(comment_fields) do
    for _, info in ipairs({ field() }) do
      local comment = tostring(info.value)
      if comment:find("card data masked", 1, true) then
        if comment:find("check does not match", 1, true) then return true, "does not match" end
        if comment:find("check matches", 1, true) then return true, "matches" end
        return true, nil
      end
    end
  end
  return false, nil
end

---------------------------------------------------------------------------------------------
-- The message's tree item and the fields every message has.

local function bytes_text(count)
  return count == 1 and "1 byte" or count .. " bytes"
end

local function message_tree(tree, tvb, offset, length, protocol, from_library, kind)
  local direction = from_library and "library -> host" or "host -> library"
  local item = tree:add(zepra, tvb:range(offset, length),
    string.format("ZEPRA %s, %s: %s (%s)", protocol, direction, kind, bytes_text(length)))
  item:add(F.protocol, protocol)
  item:add(F.direction, direction)
  item:add(F.kind, kind)
  item:add(F.length, tvb:range(offset, length), length)
  return item
end

local function note_info(pinfo, text)
  local info = tostring(pinfo.cols.info)
  if info:find("^ZEPRA") then
    pinfo.cols.info:append("; " .. text)
  else
    pinfo.cols.info:set("ZEPRA " .. text)
  end
end

local function cut_short(item, tvb, offset)
  item:add_proto_expert_info(E.truncated,
    "The capture holds only part of this message (" .. (tvb:len() - offset) .. " bytes)")
end

---------------------------------------------------------------------------------------------
-- Approval exchange: request, reply up to its first ETX, EOT, CR or LF, ACK, EOT.

local REPLY_ENDS = { [ETX] = "ETX", [EOT] = "EOT", [CR] = "CR", [LF] = "LF" }
local FRAME_ENDS = { [EOT] = "EOT", [ENQ] = "ENQ", [ACK] = "ACK", [LF] = "LF", [NAK] = "NAK" }

-- Where a message the library receives ends, by its end rule: its length, the name of the
-- byte that ended it, and whether one byte more is read and lost (1025 bytes without an
-- end). Nil when the captured bytes hold no end yet.
local function receive_end(tvb, offset, framed)
  local available = tvb:len() - offset
  local limit = math.min(available, LONGEST_RECEIVE)
  for i = 0, limit - 1 do
    local byte = tvb(offset + i, 1):uint()
    if framed then
      if FRAME_ENDS[byte] then return i + 1, FRAME_ENDS[byte], false end
      if i >= 2 and tvb(offset + i - 2, 1):uint() == ETX then return i + 1, "ETX and two check bytes", false end
    elseif REPLY_ENDS[byte] then
      return i + 1, REPLY_ENDS[byte], false
    end
  end
  if available > LONGEST_RECEIVE then return LONGEST_RECEIVE, nil, true end
  return nil
end

-- A message the library sends: one send call, so one segment; its single control byte, or
-- its bytes up to the first of `ends` (or the segment's end).
local function sent_end(tvb, offset, ends)
  local available = tvb:len() - offset
  local first = tvb(offset, 1):uint()
  if first == ACK or first == NAK then return 1 end
  if ends then
    for i = 0, available - 1 do
      if ends[tvb(offset + i, 1):uint()] then return i + 1 end
    end
  end
  return available
end

local function add_text(item, tvb, offset, length)
  local text = readable(tvb:range(offset, length))
  item:add(F.text, tvb:range(offset, length), text)
  return text
end

local function approval_kind(state, from_library, length, first)
  if from_library then
    if length == 1 and first == ACK then return "ACK (the reply was received)" end
    return "request"
  end
  state.host_messages = state.host_messages + 1
  if state.host_messages == 1 then return "reply" end
  if first == EOT then return "EOT (the exchange is complete)" end
  return "answer to the ACK, not EOT (the library reports XX05)"
end

local function fill_approval(item, tvb, pinfo, offset, length, kind)
  add_text(item, tvb, offset, length)
  if kind:find("not EOT") then item:add_proto_expert_info(E.unexpected) end
end

---------------------------------------------------------------------------------------------
-- Framed exchange: ENQ, the frame and its CRC-16, NAK or the reply frame, ACK or NAK.

local function add_check(item, tvb, pinfo, offset, length)
  if length < 3 then
    item:add_proto_expert_info(E.unexpected, "Too short for a check (fewer than 3 bytes)")
    return
  end
  local bytes = tvb:range(offset, length):raw()
  local sent = tvb(offset + length - 2, 2):uint()
  local computed = crc16(bytes, 2, length - 2)
  item:add(F.leading, tvb(offset, 1))
  item:add(F.body_length, length - 3)
  local tap_masked, at_tap = capture_says_masked()
  if tap_masked then
    -- The tap wrote '*' in place of the check: only its verdict on the clear frame is known.
    local shown = item:add(F.check_status, "masked, not checked")
    shown:add_proto_expert_info(E.masked)
    if at_tap then item:add(F.check_at_tap, at_tap) end
    return "masked, not checked"
  end
  item:add(F.check, tvb(offset + length - 2, 2))
  item:add(F.check_computed, computed)
  local status
  if computed == sent then
    status = "matches"
  elseif holds_masked_card_data(bytes) then
    status = "masked, not checked"
  else
    status = "does not match"
  end
  local shown = item:add(F.check_status, status)
  if status == "does not match" then
    shown:add_proto_expert_info(E.mismatch,
      string.format("Check 0x%04x does not match the frame's 0x%04x", sent, computed))
  elseif status ~= "matches" then
    shown:add_proto_expert_info(E.masked)
  end
  return status
end

local function framed_kind(state, from_library, length, first)
  if from_library then
    if length == 1 and first == ACK then return "ACK (the reply's check matched)" end
    if length == 1 and first == NAK then return "NAK (the reply's check failed: send it again)" end
    state.frames = state.frames + 1
    if state.frames == 1 then return "frame" end
    return "frame, sent again (retry " .. (state.frames - 1) .. ")"
  end
  state.host_messages = state.host_messages + 1
  if length == 1 and first == ENQ then return "ENQ (the host is ready)" end
  if length == 1 and first == NAK then return "NAK (the host asks for the frame again)" end
  if state.host_messages == 1 then return "first message, not ENQ (WAIT ENQ ERROR)" end
  return "reply frame"
end

local function fill_framed(item, tvb, pinfo, offset, length, kind)
  if kind:find("frame") then
    add_text(item, tvb, offset, math.max(length - 2, 0))
    add_check(item, tvb, pinfo, offset, length)
    local retry = kind:match("retry (%d+)")
    if retry then item:add(F.retry, tonumber(retry)) end
  else
    add_text(item, tvb, offset, length)
    if kind:find("not ENQ") then item:add_proto_expert_info(E.unexpected) end
  end
end

---------------------------------------------------------------------------------------------
-- A message of the approval or the framed exchange: as long as its end rule makes it (the
-- library's receive for the host's, one send for the library's), named by the
-- conversation so far.

local DELIMITED = {
  approval = { sent_ends = REPLY_ENDS, framed = false, kind = approval_kind, fill = fill_approval },
  framed = { sent_ends = nil, framed = true, kind = framed_kind, fill = fill_framed },
}

local function dissect_delimited_message(tvb, pinfo, tree, offset, from_library, state, protocol)
  local rules = DELIMITED[protocol]
  local length, ended_by, loses_byte
  if from_library then
    length = sent_end(tvb, offset, rules.sent_ends)
  else
    length, ended_by, loses_byte = receive_end(tvb, offset, rules.framed)
    if not length then return nil end
  end
  local first = tvb(offset, 1):uint()
  local kind = once(pinfo, offset, function()
    return rules.kind(state, from_library, length, first)
  end)
  local item = message_tree(tree, tvb, offset, length, protocol, from_library, kind)
  if ended_by then item:add(F.end_byte, ended_by) end
  rules.fill(item, tvb, pinfo, offset, length, kind)
  note_info(pinfo, protocol .. " " .. kind:gsub(" %(.*", "") .. " (" .. bytes_text(length) .. ")")
  if loses_byte then
    item:add(F.lost_byte, tvb(offset + length, 1)):add_proto_expert_info(E.lost)
    length = length + 1
  end
  return length
end

---------------------------------------------------------------------------------------------
-- Settlement conversations: 1024-byte messages, a head of prefix, count, "0151" and code.

local SETTLEMENT_CODES = {
  FT01 = { true, "request to send a file", "records in the file" },
  FT02 = { true, "data block", "records before this block" },
  FT03 = { true, "end of the file", "records in the file" },
  FR01 = { true, "request to receive a file", "count (always 000000)" },
  FR02 = { true, "block acknowledged", "records received so far" },
  FR03 = { true, "end acknowledged", "records received in all" },
  FT12 = { false, "go-ahead" },
  FT13 = { false, "the file is taken" },
  FT09 = { false, "error, the transfer ends" },
  FR12 = { false, "data block" },
  FR13 = { false, "end of the file" },
  FR09 = { false, "error, the transfer ends" },
}

-- The host's result codes and the library's texts for them (code page 949 there).
local RESULT_TEXTS = {
  ["0001"] = "파일의 Size 상이",
  ["0002"] = "수신 요청한 파일이 존재하지 않음",
  ["0003"] = "전송중 장애",
  ["0004"] = "TIMEOUT발생(수신)",
  ["0005"] = "동일 송수신 전문 3회 이상 시도",
  ["0006"] = "기타 전문 수신함(오류전문)",
  ["0008"] = "기 수신 파일 재수신 요청시",
  ["0009"] = "기타 에러시",
  ["0012"] = "기 전송 파일 재전송시",
  ["0013"] = "파일 전송중 통신 에러시",
  ["0014"] = "청구작업시 작업일 Setting 에러",
}
local OTHER_RESULT_TEXT = "청구작업시 에러"

-- A count as the standard text-to-integer conversion reads it: spaces, a sign, digits.
local function leading_number(text)
  local sign, digits = text:match("^%s*([+-]?)(%d*)")
  if digits == nil or digits == "" then return 0 end
  local value = tonumber(digits)
  return sign == "-" and -value or value
end

local function add_records(item, tvb, offset, count, first_number)
  local shown = math.max(0, math.min(count, RECORDS_PER_BLOCK))
  for i = 0, shown - 1 do
    local at = offset + 26 + i * RECORD_SIZE
    local record = tvb:range(at, RECORD_SIZE)
    local line = item:add(F.record, record, readable(tvb:range(at, RECORD_SIZE - 1)))
    line:add(F.record_number, first_number + i + 1)
    if tvb(at + RECORD_SIZE - 1, 1):uint() ~= LF then
      line:add_proto_expert_info(E.unexpected, "The record does not end with LF")
    end
  end
  return 26 + shown * RECORD_SIZE
end

local function dissect_settlement_message(tvb, pinfo, tree, offset, from_library, state)
  local head = tvb:range(offset, 24):raw()
  local code = head:sub(21, 24)
  local known = SETTLEMENT_CODES[code]
  local kind
  if known and known[1] == from_library then
    kind = code .. " " .. known[2]
  elseif known then
    kind = code .. " (sent by the other side: not expected from here)"
  else
    kind = "unknown code"
  end
  local item = message_tree(tree, tvb, offset, MESSAGE_SIZE, "settlement", from_library, kind)
  if not known or known[1] ~= from_library then item:add_proto_expert_info(E.unexpected) end
  item:add(F.prefix, tvb:range(offset, 10), readable(tvb:range(offset, 10)))
  local count_text = head:sub(11, 16)
  local count_item
  if count_text:match("^%d%d%d%d%d%d$") then
    count_item = item:add(F.count, tvb:range(offset + 10, 6), tonumber(count_text))
    if known and known[3] then count_item:append_text(" (" .. known[3] .. ")") end
  else
    item:add(F.count_text, tvb:range(offset + 10, 6), readable(tvb:range(offset + 10, 6)))
  end
  item:add(F.record_length, tvb:range(offset + 16, 4), readable(tvb:range(offset + 16, 4)))
  item:add(F.code, tvb:range(offset + 20, 4), readable(tvb:range(offset + 20, 4)))

  local used = 24  -- bytes shown by the fields
  if code == "FT01" or code == "FR01" then
    item:add(F.kind_letter, tvb:range(offset + 24, 1), readable(tvb:range(offset + 24, 1)))
    item:add(F.transfer_spec, tvb:range(offset + 26, 8), readable(tvb:range(offset + 26, 8)))
    used = 34
  elseif code == "FT02" or code == "FR12" then
    local n = leading_number(tvb:range(offset + 24, 2):raw())
    item:add(F.records, tvb:range(offset + 24, 2), n)
    local before = 0
    if code == "FT02" then
      before = tonumber(count_text) or 0
    else
      before = once(pinfo, offset, function()
        local earlier = state.received
        state.received = state.received + n
        return earlier
      end)
    end
    used = add_records(item, tvb, offset, n, before)
  elseif code == "FT09" or code == "FR09" then
    local at = code == "FT09" and 24 or 26
    local result = tvb:range(offset + at, 4):raw()
    local result_item = item:add(F.result_code, tvb:range(offset + at, 4),
      readable(tvb:range(offset + at, 4)))
    result_item:add(F.result_text, RESULT_TEXTS[result] or OTHER_RESULT_TEXT)
    used = at + 4
    note_info(pinfo, "settlement " .. code .. " result " .. readable(tvb:range(offset + at, 4)))
  end
  if used < MESSAGE_SIZE then
    item:add(F.rest, tvb:range(offset + used, MESSAGE_SIZE - used),
      readable(tvb:range(offset + used, MESSAGE_SIZE - used)))
  end
  if not (code == "FT09" or code == "FR09") then note_info(pinfo, "settlement " .. kind) end
  return MESSAGE_SIZE
end

---------------------------------------------------------------------------------------------
-- Which protocol a connection speaks: by the port in the preferences, else (Decode As) by
-- how it begins: the host's ENQ opens a framed exchange, "0151" at byte 16 a settlement
-- conversation, anything else an approval.

local function protocol_of(tvb, pinfo, state, from_library)
  local port = pinfo.match_uint
  if port ~= 0 then
    if port == zepra.prefs.approval_port then return "approval" end
    if port == zepra.prefs.framed_port then return "framed" end
    if port == zepra.prefs.settlement_port then return "settlement" end
  end
  if not state.kind then
    if not from_library and tvb(0, 1):uint() == ENQ then
      state.kind = "framed"
    elseif tvb:len() >= 20 and tvb(16, 4):string() == "0151" then
      state.kind = "settlement"
    else
      state.kind = "approval"
    end
  end
  return state.kind
end

function zepra.dissector(tvb, pinfo, tree)
  local captured = tvb:len()
  if captured == 0 then return 0 end
  local whole = captured == tvb:reported_length_remaining()
  pinfo.cols.protocol = "ZEPRA"
  local from_library = pinfo.dst_port == pinfo.match_uint
  local state = stream_state(pinfo)
  local protocol = protocol_of(tvb, pinfo, state, from_library)
  local offset = 0
  while offset < captured do
    local used
    if protocol == "settlement" then
      if captured - offset >= MESSAGE_SIZE then
        used = dissect_settlement_message(tvb, pinfo, tree, offset, from_library, state)
      end
    else
      used = dissect_delimited_message(tvb, pinfo, tree, offset, from_library, state, protocol)
    end
    if not used then
      -- The message goes on in a later segment: ask TCP for it, or show what is there.
      if whole and pinfo.can_desegment > 0 then
        -- Shown here too, so that a capture that stops before the message ends (a host
        -- that went silent) still shows what had come.
        local item = message_tree(tree, tvb, offset, captured - offset, protocol, from_library,
          "beginning of a message (it goes on in a later segment, if the capture has it)")
        add_text(item, tvb, offset, captured - offset)
        pinfo.desegment_offset = offset
        if protocol == "settlement" then
          pinfo.desegment_len = MESSAGE_SIZE - (captured - offset)
        else
          pinfo.desegment_len = DESEGMENT_ONE_MORE_SEGMENT
        end
        return captured
      end
      local item = message_tree(tree, tvb, offset, captured - offset, protocol, from_library,
        "message without its end in this capture")
      add_text(item, tvb, offset, captured - offset)
      cut_short(item, tvb, offset)
      note_info(pinfo, protocol .. " message cut short")
      return captured
    end
    offset = offset + used
  end
  return offset
end

---------------------------------------------------------------------------------------------
-- The ports of the preferences, and Decode As.

local tcp_ports = DissectorTable.get("tcp.port")
local registered = {}

local function register_ports()
  for _, port in ipairs(registered) do tcp_ports:remove(port, zepra) end
  registered = {}
  for _, port in ipairs({ zepra.prefs.approval_port, zepra.prefs.framed_port,
                          zepra.prefs.settlement_port }) do
    if port ~= 0 then
      tcp_ports:add(port, zepra)
      table.insert(registered, port)
    end
  end
end

function zepra.prefs_changed()
  register_ports()
end

tcp_ports:add_for_decode_as(zepra)
register_ports()

---------------------------------------------------------------------------------------------
-- The serial link, as zepra-terminal --tap --pcap writes it (link type USER0): one byte for
-- the direction (0: the POS's library to the terminal, 1: the terminal to the library), then
-- the bytes of one message: STX, text in Johab, ETX and the LRC (the XOR of every byte after
-- the first, the ETX included), or a lone ACK or NAK.

local zepra_serial = Proto("zepra_serial", "ZEPRA serial link to the terminal")

local S = {
  direction = ProtoField.string("zepra_serial.direction", "Direction"),
  kind = ProtoField.string("zepra_serial.kind", "Kind"),
  length = ProtoField.uint32("zepra_serial.length", "Length"),
  text = ProtoField.string("zepra_serial.text", "Text (Johab, card data masked)"),
  lrc = ProtoField.uint8("zepra_serial.lrc", "LRC (as sent)", base.HEX),
  lrc_computed = ProtoField.uint8("zepra_serial.lrc_computed", "LRC computed", base.HEX),
  lrc_status = ProtoField.string("zepra_serial.lrc_status", "LRC"),
  lrc_at_tap = ProtoField.string("zepra_serial.lrc_at_tap",
    "LRC of the clear message, as the tap found it"),
}
zepra_serial.fields = {}
for _, field in pairs(S) do table.insert(zepra_serial.fields, field) end

local SE = {
  mismatch = ProtoExpert.new("zepra_serial.expert.lrc_mismatch",
    "The LRC does not match the message", expert.group.CHECKSUM, expert.severity.WARN),
  masked = ProtoExpert.new("zepra_serial.expert.lrc_masked",
    "The capture's bytes were masked: the LRC cannot be verified",
    expert.group.CHECKSUM, expert.severity.NOTE),
  unended = ProtoExpert.new("zepra_serial.expert.unended", "No ETX: the message has no end here",
    expert.group.MALFORMED, expert.severity.WARN),
  direction = ProtoExpert.new("zepra_serial.expert.direction",
    "The first byte names no direction (0 or 1)", expert.group.MALFORMED, expert.severity.WARN),
}
zepra_serial.experts = { SE.mismatch, SE.masked, SE.unended, SE.direction }

-- UTF-8 of a code point below 0x10000.
local function utf8_of(code)
  if code < 0x80 then return string.char(code) end
  if code < 0x800 then
    return string.char(0xC0 + rshift(code, 6), 0x80 + band(code, 0x3F))
  end
  return string.char(0xE0 + rshift(code, 12), 0x80 + band(rshift(code, 6), 0x3F),
    0x80 + band(code, 0x3F))
end

-- Johab's five-bit letter codes to the indexes of Unicode's syllable arithmetic (nil: none).
local JOHAB_INITIAL, JOHAB_MEDIAL, JOHAB_FINAL = {}, {}, {}
for code = 2, 20 do JOHAB_INITIAL[code] = code - 2 end
for index, code in ipairs({ 3, 4, 5, 6, 7, 10, 11, 12, 13, 14, 15, 18, 19, 20, 21, 22, 23,
                            26, 27, 28, 29 }) do
  JOHAB_MEDIAL[code] = index - 1
end
JOHAB_FINAL[1] = 0
for code = 2, 17 do JOHAB_FINAL[code] = code - 1 end
for code = 19, 29 do JOHAB_FINAL[code] = code - 2 end
-- A lone initial consonant as a compatibility letter (U+3131 on).
local COMPATIBILITY_INITIAL = { 0x3131, 0x3132, 0x3134, 0x3137, 0x3138, 0x3139, 0x3141, 0x3142,
  0x3143, 0x3145, 0x3146, 0x3147, 0x3148, 0x3149, 0x314A, 0x314B, 0x314C, 0x314D, 0x314E }

-- The UTF-8 of the Johab pair lead, trail when it is a Hangul syllable or a lone letter.
local function hangul_johab(lead, trail)
  if trail == nil or lead < 0x84 or lead > 0xD3 then return nil end
  local code = lead * 256 + trail
  local initial = band(rshift(code, 10), 0x1F)
  local medial = band(rshift(code, 5), 0x1F)
  local final = band(code, 0x1F)
  local l, v, t = JOHAB_INITIAL[initial], JOHAB_MEDIAL[medial], JOHAB_FINAL[final]
  if l and v and t then return utf8_of(0xAC00 + (l * 21 + v) * 28 + t) end
  if l and medial == 2 and final == 1 then return utf8_of(COMPATIBILITY_INITIAL[l + 1]) end
  if initial == 1 and v and final == 1 then return utf8_of(0x314F + v) end
  return nil
end

-- The LRC over bytes from .. to of `range`'s raw text.
local function lrc_of(raw, from, to)
  local lrc = 0
  for i = from, to do lrc = bxor(lrc, raw:byte(i)) end
  return lrc
end

local function serial_message(tree, tvb, offset, from_library)
  local available = tvb:len() - offset
  local first = tvb(offset, 1):uint()
  local direction = from_library and "library -> terminal" or "terminal -> library"
  local length, kind, has_lrc, unended = 1, nil, false, false
  if first == ACK then
    kind = from_library and "ACK (the terminal's message was received)"
      or "ACK (the library's message was received)"
  elseif first == NAK then
    kind = from_library and "NAK (send it again)" or "NAK (the library is to send it again)"
  else
    local raw = tvb:range(offset, available):raw()
    local etx = raw:find(string.char(ETX), 1, true)
    if etx then
      length = etx
      if etx < available and (from_library or not (raw:byte(etx + 1) == STX
          or raw:byte(etx + 1) == ACK or raw:byte(etx + 1) == NAK)) then
        length, has_lrc = etx + 1, true
      end
    else
      length, unended = available, true
    end
    kind = first == STX and "message" or "bytes before a message (no STX)"
  end
  local item = tree:add(zepra_serial, tvb:range(offset, length),
    string.format("ZEPRA serial, %s: %s (%s)", direction, kind, bytes_text(length)))
  item:add(S.direction, direction)
  item:add(S.kind, kind)
  item:add(S.length, tvb:range(offset, length), length)
  local text_length = has_lrc and length - 1 or length
  item:add(S.text, tvb:range(offset, text_length), readable(tvb:range(offset, text_length),
    hangul_johab))
  if unended then item:add_proto_expert_info(SE.unended) end
  if has_lrc then
    local tap_masked, at_tap = capture_says_masked()
    if tap_masked then
      item:add(S.lrc_status, "masked, not checked"):add_proto_expert_info(SE.masked)
      if at_tap then item:add(S.lrc_at_tap, at_tap) end
    else
      local raw = tvb:range(offset, length):raw()
      local sent, computed = raw:byte(length), lrc_of(raw, 2, length - 1)
      item:add(S.lrc, tvb(offset + length - 1, 1))
      item:add(S.lrc_computed, computed)
      local shown = item:add(S.lrc_status, sent == computed and "matches" or "does not match")
      if sent ~= computed then shown:add_proto_expert_info(SE.mismatch) end
    end
  end
  return length, kind
end

function zepra_serial.dissector(tvb, pinfo, tree)
  local captured = tvb:len()
  if captured == 0 then return 0 end
  pinfo.cols.protocol = "ZEPRA serial"
  local direction = tvb(0, 1):uint()
  local from_library = direction == 0
  pinfo.cols.src = from_library and "library" or "terminal"
  pinfo.cols.dst = from_library and "terminal" or "library"
  local kinds = {}
  local offset = 1
  if direction > 1 then
    tree:add(zepra_serial, tvb:range(0, 1), "ZEPRA serial: unknown direction")
      :add_proto_expert_info(SE.direction)
  end
  while offset < captured do
    local used, kind = serial_message(tree, tvb, offset, from_library)
    table.insert(kinds, kind:gsub(" %(.*", "") .. " (" .. bytes_text(used) .. ")")
    offset = offset + used
  end
  pinfo.cols.info:set("ZEPRA serial " .. (from_library and "library -> terminal "
    or "terminal -> library ") .. table.concat(kinds, "; "))
  return captured
end

DissectorTable.get("wtap_encap"):add((wtap_encaps or wtap).USER0, zepra_serial)
