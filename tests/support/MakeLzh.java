// Test support: an LZH archive of the given files packed with one method, written by the
// Java LHA library Debian packages (libjlha-java), the one Debian tool that writes -lh2- and
// -lh3-. Run as: java -cp /usr/share/java/jlha.jar MakeLzh.java OUT METHOD FILE...
import java.io.FileOutputStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import jp.gr.java_conf.dangan.util.lha.LhaHeader;
import jp.gr.java_conf.dangan.util.lha.LhaOutputStream;

public class MakeLzh {
  public static void main(String[] args) throws Exception {
    try (LhaOutputStream out = new LhaOutputStream(new FileOutputStream(args[0]))) {
      for (int i = 2; i < args.length; ++i) {
        Path file = Paths.get(args[i]);
        LhaHeader header = new LhaHeader(file.getFileName().toString());
        header.setCompressMethod(args[1]);
        out.putNextEntry(header);
        out.write(Files.readAllBytes(file));
        out.closeEntry();
      }
    }
  }
}
